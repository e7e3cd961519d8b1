#include "engine/QqBotChannelAdapter.h"

QqBotChannelAdapter::QqBotChannelAdapter(QqBotChannel& channel) : m_channel(channel) {}

std::optional<std::vector<QqBotChannel::Group>> QqBotChannelAdapter::groupList(Waiter& waiter)
{
    return m_channel.groupList(waiter);
}

SendOutcome QqBotChannelAdapter::send(const std::string& groupId, const std::string& groupName,
                                      const std::string& message, Waiter& waiter)
{
    return m_channel.send(groupId, groupName, message, waiter);
}
