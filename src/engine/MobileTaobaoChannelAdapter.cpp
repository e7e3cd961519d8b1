#include "engine/MobileTaobaoChannelAdapter.h"

#include <stop_token>

MobileTaobaoChannelAdapter::MobileTaobaoChannelAdapter(MobileTaobaoChannel& channel) : m_channel(channel) {}

bool MobileTaobaoChannelAdapter::loggedIn() const
{
    return m_channel.loggedIn();
}

bool MobileTaobaoChannelAdapter::sessionLost() const
{
    return m_channel.sessionLost();
}

std::string MobileTaobaoChannelAdapter::sendImage(const std::string& groupId, const std::string& pictureUrl,
                                                  const std::string& width, const std::string& height,
                                                  Waiter& waiter)
{
    return m_channel.sendImage(groupId, pictureUrl, width, height, waiter.stopToken());
}

std::string MobileTaobaoChannelAdapter::sendText(const std::string& groupId, const std::string& text,
                                                 Waiter& waiter)
{
    // A text call once begun is let finish (the gateway's time-out bounds it): cut off by a stop,
    // nobody could tell whether the group got the deal. The engine looks at the stop afterwards.
    (void)waiter;
    return m_channel.sendText(groupId, text, std::stop_token());
}
