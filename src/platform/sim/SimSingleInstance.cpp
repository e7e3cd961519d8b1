/*
 * Decides by name whether an instance may run: names marked as held elsewhere are refused, others
 * are recorded as held.
 */
#include "platform/sim/SimSingleInstance.h"

bool SimSingleInstance::tryAcquire(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    if (m_elsewhere.contains(name))
        return false;
    // Acquiring a name again succeeds and leaves the set unchanged.
    m_held.insert(name);
    return true;
}

void SimSingleInstance::holdElsewhere(const std::string& name)
{
    std::lock_guard lock(m_mutex);
    m_elsewhere.insert(name);
}

std::set<std::string> SimSingleInstance::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}
