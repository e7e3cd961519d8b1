#include "platform/qt/QtUiThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <utility>

QtUiThread::QtUiThread() : m_context(QCoreApplication::instance()) {}

void QtUiThread::post(std::function<void()> fn)
{
    QMetaObject::invokeMethod(m_context, std::move(fn), Qt::QueuedConnection);
}

void QtUiThread::invokeAndWait(const std::function<void()>& fn)
{
    if (isUiThread())
        fn();
    else
        QMetaObject::invokeMethod(
            m_context, [&fn] { fn(); }, Qt::BlockingQueuedConnection);
}

bool QtUiThread::isUiThread() const
{
    return QThread::currentThread() == m_context->thread();
}
