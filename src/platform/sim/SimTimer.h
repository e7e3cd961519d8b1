#pragma once

#include "platform/Timer.h"
#include "platform/sim/SimTime.h"

// A timer on the virtual clock; its ticks run on the thread that moves the clock past them.
class SimTimer : public Timer {
public:
    explicit SimTimer(SimTime& time);
    ~SimTimer() override;
    SimTimer(const SimTimer&) = delete;
    SimTimer& operator=(const SimTimer&) = delete;

    void setPeriod(int ms) override;
    int period() const override;
    void onTick(std::function<void()> tick) override;

private:
    SimTime& m_time;
    int m_id;
};
