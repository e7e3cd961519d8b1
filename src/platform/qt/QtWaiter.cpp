#include "platform/qt/QtWaiter.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

// The longest stretch the event loop sleeps before the wait looks at the clock again.
constexpr std::int64_t kSliceMs = 50;

} // namespace

QtWaiter::QtWaiter(std::stop_token token) : m_token(std::move(token)) {}

bool QtWaiter::wait(std::int64_t ms)
{
    if (m_token.stop_requested())
        return false;
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        return waitPumping(ms);
    return waitSleeping(ms);
}

void QtWaiter::serveEvents(const std::stop_token& token, const std::function<std::int64_t()>& nextSliceMs)
{
    QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    std::stop_callback wake(token, [dispatcher] {
        if (dispatcher)
            dispatcher->wakeUp();
    });
    QTimer slice; // only there to wake the event loop when a slice is over
    slice.setSingleShot(true);
    while (!token.stop_requested()) {
        const std::int64_t sliceMs = nextSliceMs();
        if (sliceMs <= 0)
            break;
        slice.start(static_cast<int>(sliceMs));
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
}

bool QtWaiter::waitPumping(std::int64_t ms)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
    serveEvents(m_token, [&] {
        const std::int64_t left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        return std::min(left, kSliceMs);
    });
    return !m_token.stop_requested();
}

bool QtWaiter::waitSleeping(std::int64_t ms)
{
    std::mutex mutex;
    std::condition_variable_any sleeper;
    std::unique_lock lock(mutex);
    sleeper.wait_for(lock, m_token, std::chrono::milliseconds(ms), [] { return false; });
    return !m_token.stop_requested();
}

bool QtWaiter::stopRequested() const
{
    return m_token.stop_requested();
}

std::stop_token QtWaiter::stopToken() const
{
    return m_token;
}
