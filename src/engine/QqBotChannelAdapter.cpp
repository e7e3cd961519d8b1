#include "engine/QqBotChannelAdapter.h"

#include <utility>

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

std::optional<std::string> QqBotChannelAdapter::startProblem(const std::vector<GroupEntry>& groups,
                                                             int timeoutSeconds, std::stop_token stop)
{
    return m_channel.startProblem(groups, timeoutSeconds, std::move(stop));
}
