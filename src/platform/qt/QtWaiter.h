#pragma once

#include "platform/Waiter.h"

#include <cstdint>
#include <functional>

// A real wait. On the UI thread it keeps the event loop running (timers, posted work, the
// mailbox and the window stay live) until the time is up; on a worker it sleeps. Either way a
// stop wakes it at once.
class QtWaiter : public Waiter {
public:
    explicit QtWaiter(std::stop_token token);
    bool wait(std::int64_t ms) override;
    bool stopRequested() const override;
    std::stop_token stopToken() const override;

    // Serves the UI thread's events until nextSliceMs() answers 0 or less or token is stopped,
    // sleeping at most the answered slice between turns: a wait on the UI thread, on any clock.
    static void serveEvents(const std::stop_token& token, const std::function<std::int64_t()>& nextSliceMs);

private:
    bool waitPumping(std::int64_t ms);
    bool waitSleeping(std::int64_t ms);

    std::stop_token m_token;
};
