#pragma once

#include "platform/Runtime.h"
#include "platform/qt/QtRandom.h"
#include "platform/qt/QtUiThread.h"

#include <cstdint>
#include <memory>
#include <thread>

// The Qt event loop and UI thread on a virtual clock that runs `speed` times faster than real
// time: a day of the program's timers, pauses and plans in minutes, for soak runs.
//
// A driver thread moves the clock in small steps, each worth at most kMaxStepMs of real time.
// When the whole process stalls (a busy machine), the driver stalls with it and the clock does
// not jump: everything due is still run, in order, only later in real time. Waits on a worker
// block until the clock has passed their end; waits on the UI thread keep the event loop
// running meanwhile. Timer ticks are posted to the UI thread, one at a time per timer, as Qt's
// timers coalesce. Create it on the UI thread after the application object.
class AcceleratedRuntime : public Runtime {
public:
    static constexpr int kDriverSleepMs = 1;
    static constexpr int kMaxStepMs = 4;

    AcceleratedRuntime(std::int64_t startMillis, int speed);
    ~AcceleratedRuntime() override;
    AcceleratedRuntime(const AcceleratedRuntime&) = delete;
    AcceleratedRuntime& operator=(const AcceleratedRuntime&) = delete;

    Clock& clock() override;
    Random& random() override;
    UiThread& uiThread() override;
    std::unique_ptr<Timer> createTimer() override;
    std::unique_ptr<Waiter> createWaiter(std::stop_token token = {}) override;

    struct Core; // the clock, its timers and its waiters, shared with them

private:
    QtUiThread m_ui;
    QtRandom m_random;
    std::shared_ptr<Core> m_core;
    std::unique_ptr<Clock> m_clock;
    std::jthread m_driver; // last: stopped and joined first
};
