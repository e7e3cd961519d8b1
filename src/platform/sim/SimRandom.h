#pragma once

#include "platform/Random.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <random>
#include <vector>

struct SimDraw {
    int low = 0;
    int high = 0;
    int result = 0;
};

// Draws from a script first (each scripted value clamped into the asked range), then from a
// seeded generator; every draw is recorded.
class SimRandom : public Random {
public:
    explicit SimRandom(std::vector<int> script = {}, std::uint32_t seed = 1);
    int between(int low, int high) override;

    void push(int value);
    std::vector<SimDraw> draws() const;

private:
    mutable std::mutex m_mutex;
    std::deque<int> m_script;
    std::mt19937 m_engine;
    std::vector<SimDraw> m_draws;
};
