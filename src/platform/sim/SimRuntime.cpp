/*
 * Joins one virtual time with the clock, random source and UI queue that belong to it. The timers
 * and waiters it creates keep references to these parts, so they must not outlive the runtime.
 */
#include "platform/sim/SimRuntime.h"

#include "platform/sim/SimTimer.h"
#include "platform/sim/SimWaiter.h"

#include <utility>

SimRuntime::SimRuntime(std::int64_t startMillis) : m_time(startMillis), m_clock(m_time) {}

SimRuntime::SimRuntime(const LocalDateTime& start) : SimRuntime(SimClock::fromLocal(start)) {}

Clock& SimRuntime::clock()
{
    return m_clock;
}

Random& SimRuntime::random()
{
    return m_random;
}

UiThread& SimRuntime::uiThread()
{
    return m_ui;
}

std::unique_ptr<Timer> SimRuntime::createTimer()
{
    return std::make_unique<SimTimer>(m_time);
}

std::unique_ptr<Waiter> SimRuntime::createWaiter(std::stop_token token)
{
    return std::make_unique<SimWaiter>(m_time, m_ui, std::move(token));
}

SimTime& SimRuntime::time()
{
    return m_time;
}

SimUiThread& SimRuntime::ui()
{
    return m_ui;
}

SimRandom& SimRuntime::simRandom()
{
    return m_random;
}

void SimRuntime::advance(std::int64_t ms)
{
    // Time moves first, so functions that ticks and actions post are run by the pump that follows.
    m_time.advance(ms);
    m_ui.runPending();
}
