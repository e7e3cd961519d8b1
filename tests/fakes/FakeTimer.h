#pragma once

#include "platform/Timer.h"

#include <functional>
#include <vector>

// A timer that ticks when the test says so and records every period set.
class FakeTimer : public Timer {
public:
    void setPeriod(int ms) override
    {
        m_period = ms;
        periods.push_back(ms);
    }
    int period() const override { return m_period; }
    void onTick(std::function<void()> tick) override { m_tick = std::move(tick); }
    void fire() { m_tick(); }

    std::vector<int> periods;

private:
    int m_period = 0;
    std::function<void()> m_tick;
};
