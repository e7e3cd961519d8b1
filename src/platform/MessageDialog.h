#pragma once

#include <string>
#include <string_view>

// The program's modal message box as the domain sees it. The GUI shows its dialog; tests and
// the sandbox answer from a script.
class MessageDialog {
public:
    static constexpr int kOk = 5;     // "确定"
    static constexpr int kCancel = 6; // "取消"
    static constexpr std::string_view kDefaultTitle = "提示";

    virtual ~MessageDialog() = default;
    // Shows text under title and returns kOk or kCancel (only kOk when withCancel is false).
    virtual int ask(const std::string& text, bool withCancel = false,
                    const std::string& title = std::string(kDefaultTitle)) = 0;
};
