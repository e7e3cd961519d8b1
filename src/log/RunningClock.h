#pragma once

#include "log/StatusLine.h"
#include "platform/Waiter.h"

#include <cstdint>

// Shows how long the program has been running in 标签_已运行. It counts rounds of its loop, one
// a second, rather than reading the clock, so it may lag slightly behind wall-clock time.
class RunningClock {
public:
    static constexpr int kRoundMs = 1000;

    explicit RunningClock(StatusLine& statusLine);

    // Counts and shows one round, waits a second and repeats until waiter is stopped. The first
    // display already shows one second.
    void run(Waiter& waiter);

private:
    void advance();

    StatusLine& m_statusLine;
    std::int64_t m_hours = 0;
    int m_minutes = 0;
    int m_seconds = 0;
};
