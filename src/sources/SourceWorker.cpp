#include "sources/SourceWorker.h"

#include <utility>

SourceWorker::~SourceWorker()
{
    stop();
}

bool SourceWorker::start(std::function<void(std::stop_token)> body, std::function<void()> finished)
{
    std::jthread previous;
    {
        std::lock_guard lock(m_mutex);
        if (m_stopped || m_running) {
            return false;
        }
        m_running = true;
        previous = std::move(m_thread);
    }
    // The previous thread is past its run; at most its finished() is left.
    if (previous.joinable()) {
        previous.join();
    }
    std::lock_guard lock(m_mutex);
    if (m_stopped) {
        m_running = false;
        m_idle.notify_all();
        return false;
    }
    m_thread =
        std::jthread([this, body = std::move(body), finished = std::move(finished)](std::stop_token stop) {
            body(stop);
            {
                std::lock_guard done(m_mutex);
                m_running = false;
                m_idle.notify_all();
            }
            if (finished) {
                finished();
            }
        });
    return true;
}

bool SourceWorker::running() const
{
    std::lock_guard lock(m_mutex);
    return m_running;
}

void SourceWorker::waitUntilIdle()
{
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return !m_running; });
}

void SourceWorker::stop()
{
    std::jthread thread;
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        thread = std::move(m_thread);
    }
    thread.request_stop();
    if (thread.joinable()) {
        thread.join();
    }
}
