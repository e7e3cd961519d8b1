#pragma once

#include "platform/UiThread.h"

#include <deque>
#include <functional>
#include <mutex>
#include <thread>

// The UI thread of the simulation: the thread that created it. Posted functions wait in a queue
// until the test pumps them (runPending) or a wait on the UI thread does; invokeAndWait runs
// the function at once on the calling thread, so a worker never blocks on a test that is not
// pumping.
class SimUiThread : public UiThread {
public:
    SimUiThread();
    void post(std::function<void()> fn) override;
    void invokeAndWait(const std::function<void()>& fn) override;
    bool isUiThread() const override;

    // Runs everything posted so far, and what that posts in turn; the number run.
    int runPending();
    std::size_t pendingCount() const;

private:
    std::thread::id m_owner;
    mutable std::mutex m_mutex;
    std::deque<std::function<void()>> m_queue;
};
