#include "affiliate/WorkerSlot.h"

#include <utility>

WorkerSlot::~WorkerSlot()
{
    stop();
}

void WorkerSlot::restart(std::function<void(std::stop_token)> work)
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
    m_thread = std::jthread([work = std::move(work)](std::stop_token stop) { work(std::move(stop)); });
}

void WorkerSlot::requestStop()
{
    std::lock_guard lock(m_mutex);
    m_thread.request_stop();
}

void WorkerSlot::stop()
{
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable()) {
        m_thread.request_stop();
        m_thread.join();
    }
}
