#pragma once

#include "channels/QqBotChannel.h"
#include "engine/Channel.h"

// The QQ bot channel as the engine uses it.
class QqBotChannelAdapter : public Channel::QqBot {
public:
    explicit QqBotChannelAdapter(QqBotChannel& channel);

    std::optional<std::vector<QqBotChannel::Group>> groupList(Waiter& waiter) override;
    SendOutcome send(const std::string& groupId, const std::string& groupName, const std::string& message,
                     Waiter& waiter) override;
    std::optional<std::string> startProblem(const std::vector<GroupEntry>& groups, int timeoutSeconds,
                                            std::stop_token stop) override;
    std::string account() const override { return m_channel.account(); }

private:
    QqBotChannel& m_channel;
};
