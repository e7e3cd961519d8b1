#pragma once

#include "channels/QqGroupChannel.h"
#include "engine/Channel.h"

// The QQ group channel as the engine uses it.
class QqChannelAdapter : public Channel::Qq {
public:
    explicit QqChannelAdapter(QqGroupChannel& channel);

    void putOnClipboard(const std::string& message) override;
    void putTextOnClipboard(const std::string& text) override;
    SendOutcome pasteAndSend(WindowId window, Waiter& waiter) override;
    std::vector<std::string> groupShortcuts() override;
    bool openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                       const QqGroupChannel::OpenedGroupSender& send) override;
    bool hasMergedWindow() override;

private:
    QqGroupChannel& m_channel;
};
