/*
 * Runs one piece of work at a time on a background thread; a restart asks the old work to stop and
 * lets the new thread wait for it, so the caller is not blocked.
 */
#include "affiliate/WorkerSlot.h"

#include <utility>

WorkerSlot::~WorkerSlot()
{
    stop();
}

void WorkerSlot::restart(std::function<void(std::stop_token)> work)
{
    std::lock_guard lock(m_mutex);
    m_thread.request_stop();
    auto ended = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::jthread(
        [previous = std::move(m_thread), work = std::move(work), ended](std::stop_token stop) mutable {
            if (previous.joinable()) {
                previous.join();
            }
            // A later restart or stop may have come during the wait; this work is then skipped.
            if (!stop.stop_requested()) {
                work(stop);
            }
            *ended = true;
        });
    m_ended = std::move(ended);
}

void WorkerSlot::requestStop()
{
    std::lock_guard lock(m_mutex);
    m_thread.request_stop();
}

void WorkerSlot::stop()
{
    std::jthread running;
    {
        std::lock_guard lock(m_mutex);
        // Taken out under the lock but joined outside it, so other calls need not wait for the
        // work to end.
        running = std::move(m_thread);
    }
    if (running.joinable()) {
        running.request_stop();
        running.join();
    }
}

bool WorkerSlot::idle() const
{
    std::lock_guard lock(m_mutex);
    return !m_thread.joinable() || (m_ended && *m_ended);
}
