#include "platform/sim/SimSingleInstance.h"

namespace {

std::string lockKey(const std::string& folder, const std::string& name)
{
    return folder + "/" + name;
}

} // namespace

bool SimSingleInstance::tryAcquire(const std::string& folder, const std::string& name)
{
    std::lock_guard lock(m_mutex);
    const std::string key = lockKey(folder, name);
    if (m_elsewhere.contains(key))
        return false;
    m_held.insert(key);
    return true;
}

std::optional<SingleInstance::Holder> SimSingleInstance::holder(const std::string& folder,
                                                                const std::string& name) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_elsewhere.find(lockKey(folder, name));
    return it == m_elsewhere.end() ? std::nullopt : std::optional<Holder>(it->second);
}

void SimSingleInstance::holdElsewhere(const std::string& folder, const std::string& name, Holder holder)
{
    std::lock_guard lock(m_mutex);
    m_elsewhere[lockKey(folder, name)] = std::move(holder);
}

std::set<std::string> SimSingleInstance::held() const
{
    std::lock_guard lock(m_mutex);
    return m_held;
}
