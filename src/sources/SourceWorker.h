#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <stop_token>
#include <thread>

// The worker of one kind of source run: a run starts on a new thread of its own unless one is
// still under way, and stop() ends it through its stop token. Any thread may start, wait or stop.
class SourceWorker {
public:
    SourceWorker() = default;
    ~SourceWorker();
    SourceWorker(const SourceWorker&) = delete;
    SourceWorker& operator=(const SourceWorker&) = delete;

    // Starts body on a new thread; false while a run is under way or after stop(). finished runs
    // on that thread once the run no longer counts as under way.
    bool start(std::function<void(std::stop_token)> body, std::function<void()> finished = {});
    bool running() const;
    // Waits until no run is under way.
    void waitUntilIdle();
    // Stops the run under way and waits for it; nothing starts afterwards.
    void stop();

private:
    mutable std::mutex m_mutex;
    std::condition_variable m_idle;
    std::jthread m_thread;
    bool m_running = false;
    bool m_stopped = false;
};
