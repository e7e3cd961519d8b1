#pragma once

#include "channels/MobileTaobaoChannel.h"
#include "engine/Channel.h"

// The mobile-Taobao group channel as the engine uses it.
class MobileTaobaoChannelAdapter : public Channel::MobileTaobao {
public:
    explicit MobileTaobaoChannelAdapter(MobileTaobaoChannel& channel);

    bool loggedIn() const override;
    bool sessionLost() const override;
    std::string sendImage(const std::string& groupId, const std::string& pictureUrl, const std::string& width,
                          const std::string& height, Waiter& waiter) override;
    std::string sendText(const std::string& groupId, const std::string& text, Waiter& waiter) override;

private:
    MobileTaobaoChannel& m_channel;
};
