#pragma once

#include "platform/Clock.h"
#include "platform/Random.h"
#include "platform/Timer.h"
#include "platform/UiThread.h"
#include "platform/Waiter.h"

#include <memory>
#include <stop_token>

// Time, timers, waits and the UI thread, implemented for real by the Qt runtime and on virtual
// time by the simulated one.
class Runtime {
public:
    virtual ~Runtime() = default;
    virtual Clock& clock() = 0;
    virtual Random& random() = 0;
    virtual UiThread& uiThread() = 0;
    virtual std::unique_ptr<Timer> createTimer() = 0;
    // A Waiter for a run that stops when token is stopped. A default token never stops.
    virtual std::unique_ptr<Waiter> createWaiter(std::stop_token token = {}) = 0;
};
