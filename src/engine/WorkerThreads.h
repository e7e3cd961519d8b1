#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

// The worker of a run that can be stopped from the UI thread without waiting for it: a stopped
// worker may be inside a call that needs the UI thread (the clipboard), so stop() only asks it to
// end and keeps it aside; it is joined later, once it has ended, or at destruction.
class WorkerThreads {
public:
    WorkerThreads() = default;
    ~WorkerThreads();
    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Starts body on a new thread as the current worker (a current one is stopped first).
    void start(std::function<void(std::stop_token)> body);
    // Asks the current worker to stop and sets it aside.
    void stop();
    bool running() const;
    // Waits until every stopped worker has ended. Never call it on a thread they may wait for.
    void joinStopped();
    // True when no worker is left: none running, none stopped and still on its way out.
    bool allEnded() const;

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    void reapLocked();

    mutable std::mutex m_mutex;
    std::unique_ptr<Worker> m_current;
    std::vector<std::unique_ptr<Worker>> m_stopped;
};
