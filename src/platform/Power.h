#pragma once

class Power {
public:
    virtual ~Power() = default;
    // Asks the system to shut the computer down; false when the request was refused.
    virtual bool shutDown() = 0;
};
