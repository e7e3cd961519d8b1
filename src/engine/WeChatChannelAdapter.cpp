#include "engine/WeChatChannelAdapter.h"

WeChatChannelAdapter::WeChatChannelAdapter(WeChatGroupChannel& channel) : m_channel(channel) {}

SendOutcome WeChatChannelAdapter::send(WindowId window, const std::string& message, const std::string& group,
                                       Waiter& waiter)
{
    return m_channel.send(window, message, group, waiter);
}
