#pragma once

#include <functional>

// Starting and stopping the send engine as the scheduled plans do: without the start checks, and
// only from the other state. The callback runs under the engine's run-state lock just before the
// change, so that what it records (the plan's stamp, its log line) and the change are one step
// with respect to the start button.
class EngineRunControl {
public:
    virtual ~EngineRunControl() = default;
    // False (and nothing runs) when the engine is already running.
    virtual bool startForPlan(const std::function<void()>& starting) = 0;
    // False (and nothing runs) when the engine is idle.
    virtual bool stopForPlan(const std::function<void()>& stopping) = 0;
};
