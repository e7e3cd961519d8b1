#pragma once

#include <functional>

// A repeating timer whose ticks run on the UI thread. Period 0 means stopped.
class Timer {
public:
    virtual ~Timer() = default;
    virtual void setPeriod(int ms) = 0;
    virtual int period() const = 0;
    virtual void onTick(std::function<void()> tick) = 0;
};
