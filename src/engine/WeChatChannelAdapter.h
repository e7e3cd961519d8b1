#pragma once

#include "channels/WeChatGroupChannel.h"
#include "engine/Channel.h"

// The WeChat group channel as the engine uses it.
class WeChatChannelAdapter : public Channel::WeChat {
public:
    explicit WeChatChannelAdapter(WeChatGroupChannel& channel);
    SendOutcome send(WindowId window, const std::string& message, const std::string& group,
                     Waiter& waiter) override;

private:
    WeChatGroupChannel& m_channel;
};
