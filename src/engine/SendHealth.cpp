#include "engine/SendHealth.h"

SendHealth::SendHealth(const Clock& clock, ActivityLog& log) : m_clock(clock), m_log(log)
{
    for (const GroupKind kind : GroupKinds::kAll)
        m_channels[kind].channel = kind;
}

std::vector<GroupHealth> SendHealth::groups() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<GroupHealth> out;
    for (const auto& [key, record] : m_groups)
        out.push_back(record);
    return out;
}

std::vector<ChannelHealth> SendHealth::channels() const
{
    const std::lock_guard lock(m_mutex);
    std::vector<ChannelHealth> out;
    for (const auto& [kind, record] : m_channels)
        out.push_back(record);
    return out;
}

void SendHealth::resumeChannel(GroupKind channel)
{
    {
        const std::lock_guard lock(m_mutex);
        ChannelHealth& record = m_channels[channel];
        if (record.pausedUntilMs == 0)
            return;
        record.pausedUntilMs = 0;
        record.pauseReason.clear();
    }
    m_log.add(std::string(GroupKinds::info(channel).label) + "恢复发送");
    notify();
}

void SendHealth::resumeGroup(GroupKind channel, const std::string& group)
{
    {
        const std::lock_guard lock(m_mutex);
        const auto it = m_groups.find({channel, group});
        if (it == m_groups.end() || it->second.pausedUntilMs == 0)
            return;
        it->second.pausedUntilMs = 0;
        it->second.pauseReason.clear();
    }
    m_log.add("群【" + group + "】恢复发送");
    notify();
}

void SendHealth::addObserver(std::function<void()> observer)
{
    const std::lock_guard lock(m_observerMutex);
    m_observers.push_back(std::move(observer));
}

void SendHealth::notify()
{
    const std::lock_guard lock(m_observerMutex);
    for (const auto& observer : m_observers)
        observer();
}
