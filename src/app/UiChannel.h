#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <mutex>

// Carries calls from any thread to a QObject's thread. Domain observers outlive the views that
// register them, so an observer holds the channel, and the view detaches it when it goes: from
// then on posts are dropped.
class UiChannel {
public:
    explicit UiChannel(QObject* receiver);

    // Runs fn later on the receiver's thread, unless the receiver is gone by then.
    void post(std::function<void()> fn);
    void detach();

private:
    std::mutex m_mutex;
    QObject* m_receiver;
};
