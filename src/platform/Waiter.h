#pragma once

#include <cstdint>
#include <stop_token>

// Every wait of a run goes through its Waiter. A stopped run's waits return false at once, so
// the run unwinds at its next wait or step. On the UI thread a wait keeps the interface live.
class Waiter {
public:
    virtual ~Waiter() = default;
    // Waits ms milliseconds; false when the run was stopped before or during the wait.
    virtual bool wait(std::int64_t ms) = 0;
    virtual bool stopRequested() const = 0;
    // The run's stop token, for work that can be aborted mid-way (HTTP transfers).
    virtual std::stop_token stopToken() const = 0;
};
