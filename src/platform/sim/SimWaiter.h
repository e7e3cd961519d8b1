#pragma once

#include "platform/Waiter.h"
#include "platform/sim/SimTime.h"
#include "platform/sim/SimUiThread.h"

// A wait on the virtual clock: it records itself, moves the clock and returns at once. On the
// UI thread it also runs what was posted there, as a real wait keeps the interface live.
class SimWaiter : public Waiter {
public:
    SimWaiter(SimTime& time, SimUiThread& ui, std::stop_token token);
    bool wait(std::int64_t ms) override;
    bool stopRequested() const override;
    std::stop_token stopToken() const override;

private:
    SimTime& m_time;
    SimUiThread& m_ui;
    std::stop_token m_token;
};
