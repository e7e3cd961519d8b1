#include "engine/QqChannelAdapter.h"

#include "channels/RiskSignals.h"

QqChannelAdapter::QqChannelAdapter(QqGroupChannel& channel) : m_channel(channel) {}

// A clipboard that cannot be written here is written again before each paste, and a paste whose
// write fails is skipped with a log line: nothing stale is sent.
void QqChannelAdapter::putOnClipboard(const std::string& message)
{
    m_channel.putOnClipboard(message);
}

void QqChannelAdapter::putTextOnClipboard(const std::string& text)
{
    m_channel.putTextOnClipboard(text);
}

SendOutcome QqChannelAdapter::pasteAndSend(WindowId window, Waiter& waiter)
{
    return RiskSignals::classified(m_channel.pasteAndSend(window, waiter), RiskService::Window);
}

std::vector<std::string> QqChannelAdapter::groupShortcuts()
{
    return m_channel.groupShortcuts();
}

bool QqChannelAdapter::openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                                     const QqGroupChannel::OpenedGroupSender& send)
{
    return m_channel.openSendClose(groupNames, waiter, send);
}

bool QqChannelAdapter::hasMergedWindow()
{
    return m_channel.hasMergedWindow();
}
