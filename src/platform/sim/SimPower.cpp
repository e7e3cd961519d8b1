/*
 * Logs the virtual time of each shutdown request under a mutex and returns whether it was granted.
 */
#include "platform/sim/SimPower.h"

SimPower::SimPower(const Clock& clock, bool granted) : m_clock(clock), m_granted(granted) {}

bool SimPower::shutDown(std::stop_token stop)
{
    std::lock_guard lock(m_mutex);
    // Refused and already stopped requests are logged too.
    m_requests.push_back(m_clock.nowMillis());
    return m_granted && !stop.stop_requested();
}

std::vector<std::int64_t> SimPower::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}
