#include "engine/MobileTaobaoChannelAdapter.h"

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
    return m_channel.sendText(groupId, text, waiter.stopToken());
}
