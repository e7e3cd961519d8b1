#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

// One background run at a time. A restart asks the run in progress to stop (its waits and
// transfers watch the stop token, so it ends at its next step) and returns at once: the next run
// waits for the old one on its own thread. So the caller, usually the UI thread, never waits for
// a run that may itself be waiting for the caller (a dialog, a window).
class WorkerSlot {
public:
    WorkerSlot() = default;
    ~WorkerSlot();
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    void restart(std::function<void(std::stop_token)> work);
    // Asks the run in progress to stop; returns at once.
    void requestStop();
    // Stops the run in progress and waits for it. From the UI thread, first keep serving it until
    // idle() holds: a run may be waiting for it.
    void stop();
    // No run is in progress or waiting for its turn.
    bool idle() const;

private:
    mutable std::mutex m_mutex;
    std::jthread m_thread;
    std::shared_ptr<std::atomic<bool>> m_ended;
};
