#include "engine/WeChatChannelAdapter.h"

#include "channels/RiskSignals.h"

WeChatChannelAdapter::WeChatChannelAdapter(WeChatGroupChannel& channel) : m_channel(channel) {}

SendOutcome WeChatChannelAdapter::send(WindowId window, const std::string& message, const std::string& group,
                                       Waiter& waiter)
{
    return RiskSignals::classified(m_channel.send(window, message, group, waiter), RiskService::Window);
}
