#include "engine/WorkerThreads.h"

#include <algorithm>
#include <utility>

WorkerThreads::~WorkerThreads()
{
    stop();
    joinStopped();
}

void WorkerThreads::start(std::function<void(std::stop_token)> body)
{
    stop();
    std::lock_guard lock(m_mutex);
    reapLocked();
    auto worker = std::make_unique<Worker>();
    worker->ended = std::make_shared<std::atomic<bool>>(false);
    worker->thread = std::jthread([body = std::move(body), ended = worker->ended](std::stop_token token) {
        body(std::move(token));
        ended->store(true);
    });
    m_current = std::move(worker);
}

void WorkerThreads::stop()
{
    std::lock_guard lock(m_mutex);
    if (!m_current)
        return;
    m_current->thread.request_stop();
    m_stopped.push_back(std::move(m_current));
}

bool WorkerThreads::running() const
{
    std::lock_guard lock(m_mutex);
    return m_current != nullptr;
}

void WorkerThreads::joinStopped()
{
    std::vector<std::unique_ptr<Worker>> stopped;
    {
        std::lock_guard lock(m_mutex);
        stopped.swap(m_stopped);
    }
    for (auto& worker : stopped) {
        if (worker->thread.get_id() == std::this_thread::get_id()) {
            // A worker cannot wait for itself: it stays aside for a later join.
            std::lock_guard lock(m_mutex);
            m_stopped.push_back(std::move(worker));
        } else if (worker->thread.joinable()) {
            worker->thread.join();
        }
    }
}

bool WorkerThreads::allEnded() const
{
    std::lock_guard lock(m_mutex);
    return (!m_current || m_current->ended->load()) &&
           std::all_of(m_stopped.begin(), m_stopped.end(), [](const auto& w) { return w->ended->load(); });
}

void WorkerThreads::reapLocked()
{
    std::erase_if(m_stopped, [](const std::unique_ptr<Worker>& w) {
        if (!w->ended->load())
            return false;
        w->thread.join();
        return true;
    });
}
