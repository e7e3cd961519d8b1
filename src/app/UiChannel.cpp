#include "app/UiChannel.h"

#include <QMetaObject>

UiChannel::UiChannel(QObject* receiver) : m_receiver(receiver) {}

void UiChannel::post(std::function<void()> fn)
{
    // Posting under the lock keeps the receiver alive until the call is queued; Qt drops queued
    // calls whose receiver has been destroyed.
    std::lock_guard lock(m_mutex);
    if (m_receiver != nullptr) {
        QMetaObject::invokeMethod(m_receiver, std::move(fn), Qt::QueuedConnection);
    }
}

void UiChannel::detach()
{
    std::lock_guard lock(m_mutex);
    m_receiver = nullptr;
}
