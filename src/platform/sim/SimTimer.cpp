/*
 * Holds only an id into SimTime, where period and tick are kept; the destructor removes that
 * entry, so the SimTime must outlive the timer.
 */
#include "platform/sim/SimTimer.h"

#include <utility>

SimTimer::SimTimer(SimTime& time) : m_time(time), m_id(time.addTimer()) {}

SimTimer::~SimTimer()
{
    m_time.removeTimer(m_id);
}

void SimTimer::setPeriod(int ms)
{
    m_time.setTimerPeriod(m_id, ms);
}

int SimTimer::period() const
{
    return m_time.timerPeriod(m_id);
}

void SimTimer::onTick(std::function<void()> tick)
{
    m_time.setTimerTick(m_id, std::move(tick));
}
