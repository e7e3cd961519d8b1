#pragma once

#include "platform/Desktop.h"

// Stands in when no X display could be opened: it has no windows, so every window check fails,
// and input goes nowhere.
class AbsentDesktop : public Desktop {
public:
    std::vector<WindowInfo> windows() const override { return {}; }
    std::optional<WindowInfo> window(WindowId) const override { return std::nullopt; }
    void move(WindowId, Point) override {}
    void close(WindowId) override {}
    void activate(WindowId) override {}
    bool hasFocus(WindowId) const override { return false; }
    std::optional<std::string> inputProblem(InputMode) const override { return "没有可用的桌面显示"; }
    void backgroundClick(WindowId, Point) override {}
    void backgroundPaste(WindowId) override {}
    void backgroundEnter(WindowId) override {}
    void pasteAndClear(WindowId) override {}
    void backgroundKeys(WindowId, const std::vector<Key>&) override {}
    void moveCursor(Point) override {}
    void foregroundClick(Point) override {}
    void pressKeys(const std::vector<Key>&) override {}
};
