#pragma once

#include "platform/Runtime.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimRandom.h"
#include "platform/sim/SimTime.h"
#include "platform/sim/SimUiThread.h"

// The runtime on virtual time (see SimTime for the model). The thread that creates it is the
// UI thread. Tests reach the parts through the accessors: time() for the wait log, scheduling
// and advancing, ui() for pumping posted functions, simRandom() for scripted draws.
class SimRuntime : public Runtime {
public:
    // 2024-01-01 00:00:00 local time.
    static constexpr std::int64_t kDefaultStart = 1'704'067'200'000;

    explicit SimRuntime(std::int64_t startMillis = kDefaultStart);
    explicit SimRuntime(const LocalDateTime& start);

    Clock& clock() override;
    Random& random() override;
    UiThread& uiThread() override;
    std::unique_ptr<Timer> createTimer() override;
    std::unique_ptr<Waiter> createWaiter(std::stop_token token = {}) override;

    SimTime& time();
    SimUiThread& ui();
    SimRandom& simRandom();
    // Moves the clock forward on the calling thread (as a wait would), then runs what was
    // posted to the UI thread.
    void advance(std::int64_t ms);

private:
    SimTime m_time;
    SimClock m_clock;
    SimRandom m_random;
    SimUiThread m_ui;
};
