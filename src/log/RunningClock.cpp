#include "log/RunningClock.h"

RunningClock::RunningClock(StatusLine& statusLine) : m_statusLine(statusLine) {}

void RunningClock::run(Waiter& waiter)
{
    do {
        advance();
        m_statusLine.setRunningTime(m_hours, m_minutes, m_seconds);
    } while (waiter.wait(kRoundMs));
}

void RunningClock::advance()
{
    if (m_seconds == 59) {
        m_seconds = 0;
        ++m_minutes;
    } else {
        ++m_seconds;
    }
    if (m_minutes == 60) {
        m_minutes = 0;
        ++m_hours;
    }
}
