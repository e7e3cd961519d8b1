#pragma once

#include "platform/Random.h"

#include <mutex>
#include <random>

class QtRandom : public Random {
public:
    QtRandom();
    int between(int low, int high) override;

private:
    std::mutex m_mutex;
    std::mt19937 m_engine;
};
