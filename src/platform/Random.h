#pragma once

class Random {
public:
    virtual ~Random() = default;
    // Uniform over [low, high]; low > high is read as [high, low].
    virtual int between(int low, int high) = 0;
};
