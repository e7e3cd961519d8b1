#pragma once

#include "platform/Waiter.h"

// A real wait. On the UI thread it keeps the event loop running (timers, posted work, the
// mailbox and the window stay live) until the time is up; on a worker it sleeps. Either way a
// stop wakes it at once.
class QtWaiter : public Waiter {
public:
    explicit QtWaiter(std::stop_token token);
    bool wait(std::int64_t ms) override;
    bool stopRequested() const override;
    std::stop_token stopToken() const override;

private:
    bool waitPumping(std::int64_t ms);
    bool waitSleeping(std::int64_t ms);

    std::stop_token m_token;
};
