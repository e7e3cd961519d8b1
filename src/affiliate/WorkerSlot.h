#pragma once

#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

// One background run at a time: a restart stops the run in progress (its waits and transfers
// watch the stop token, so it ends at once) and waits for it before starting the next. Never
// restart a slot from inside its own run.
class WorkerSlot {
public:
    WorkerSlot() = default;
    ~WorkerSlot();
    WorkerSlot(const WorkerSlot&) = delete;
    WorkerSlot& operator=(const WorkerSlot&) = delete;

    void restart(std::function<void(std::stop_token)> work);
    // Asks the run in progress to stop; returns at once.
    void requestStop();
    // Stops the run in progress and waits for it.
    void stop();

private:
    std::mutex m_mutex;
    std::jthread m_thread;
};
