#pragma once

#include "log/ActivityLog.h"
#include "platform/Random.h"
#include "platform/Waiter.h"
#include "settings/Settings.h"

// The random pauses between groups and between entries. Each draws a whole number of seconds
// from its two settings, logs it and waits it, but at least 1 second.
class SendPauses {
public:
    SendPauses(Random& random, ActivityLog& log);

    // 编辑框_群之间等待1 - 编辑框_群之间等待2. False when the run was stopped.
    bool groupPause(const Settings& settings, Waiter& waiter);
    // 编辑框_发完后等待1 - 编辑框_发完后等待2. False when the run was stopped.
    bool entryPause(const Settings& settings, Waiter& waiter);

    // 0 for 0 - 0, else a draw from [low, high].
    int draw(int low, int high);

private:
    bool pause(int low, int high, const char* label, const char* tail, Waiter& waiter);

    Random& m_random;
    ActivityLog& m_log;
};
