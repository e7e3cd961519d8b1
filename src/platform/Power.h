#pragma once

#include <stop_token>

class Power {
public:
    virtual ~Power() = default;
    // Asks the system to shut the computer down; false when the request was refused, was not
    // answered in time, or stop was triggered while it waited for the answer.
    virtual bool shutDown(std::stop_token stop) = 0;
};
