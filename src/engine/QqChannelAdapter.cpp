#include "engine/QqChannelAdapter.h"

QqChannelAdapter::QqChannelAdapter(QqGroupChannel& channel) : m_channel(channel) {}

void QqChannelAdapter::putOnClipboard(const std::string& message)
{
    // A clipboard that cannot be written is not reported: the paste then sends what it holds.
    m_channel.putOnClipboard(message);
}

bool QqChannelAdapter::pasteAndSend(WindowId window, Waiter& waiter)
{
    return m_channel.pasteAndSend(window, waiter);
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
