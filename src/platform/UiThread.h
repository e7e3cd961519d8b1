#pragma once

#include <functional>

// The user-interface thread, as workers see it.
class UiThread {
public:
    virtual ~UiThread() = default;
    // Runs fn on the UI thread later; returns at once.
    virtual void post(std::function<void()> fn) = 0;
    // Runs fn on the UI thread and returns when it has run (directly when called on it).
    virtual void invokeAndWait(const std::function<void()>& fn) = 0;
    virtual bool isUiThread() const = 0;
};
