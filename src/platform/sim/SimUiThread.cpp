/*
 * Queues posted functions under a mutex and runs them in order on whichever thread calls
 * runPending; the owner's id serves only isUiThread.
 */
#include "platform/sim/SimUiThread.h"

#include <utility>

SimUiThread::SimUiThread() : m_owner(std::this_thread::get_id()) {}

void SimUiThread::post(std::function<void()> fn)
{
    std::lock_guard lock(m_mutex);
    m_queue.push_back(std::move(fn));
}

void SimUiThread::invokeAndWait(const std::function<void()>& fn)
{
    fn();
}

bool SimUiThread::isUiThread() const
{
    return std::this_thread::get_id() == m_owner;
}

int SimUiThread::runPending()
{
    int count = 0;
    while (true) {
        std::function<void()> fn;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return count;
            // Taken off the queue first and run without the lock, so the function can post more,
            // which this same loop then runs.
            fn = std::move(m_queue.front());
            m_queue.pop_front();
        }
        fn();
        ++count;
    }
}

std::size_t SimUiThread::pendingCount() const
{
    std::lock_guard lock(m_mutex);
    return m_queue.size();
}
