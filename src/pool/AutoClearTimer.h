#pragma once

#include "log/ActivityLog.h"
#include "platform/Timer.h"

#include <functional>
#include <string>
#include <string_view>

// Drives the pool's auto-clear timer (时钟_清空发送池) from its check box (选择框_清空发送池) and
// its minutes box (编辑框_清空发送池时间). Used on the UI thread, which owns the timer.
class AutoClearTimer {
public:
    // A tick stops the timer and calls startClear, which runs SendPool::autoClear on a worker and
    // then has the UI thread call clearFinished().
    AutoClearTimer(Timer& timer, ActivityLog& log, std::function<void()> startClear);

    // The check box was ticked or cleared, or the settings were loaded.
    void setTicked(bool ticked, std::string_view minutes);
    // The minutes box was edited.
    void minutesEdited(std::string_view minutes);
    // Restarts the count once a clear is over, while the box is still ticked.
    void clearFinished();

    // Minutes as a period in milliseconds; text that is not a number counts as 0.
    static int periodMs(std::string_view minutes);

private:
    Timer& m_timer;
    ActivityLog& m_log;
    std::function<void()> m_startClear;
    bool m_ticked = false;
    std::string m_minutes;
};
