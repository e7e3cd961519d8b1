#pragma once

#include <cstdint>

// The local date and time, as the user's clock shows it.
struct LocalDateTime {
    int year = 1970;
    int month = 1; // 1-12
    int day = 1;   // 1-31
    int hour = 0;  // 0-23
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    int weekday = 4; // 0 = Sunday
};

class Clock {
public:
    virtual ~Clock() = default;
    // Unix time in milliseconds.
    virtual std::int64_t nowMillis() const = 0;
    virtual LocalDateTime localNow() const = 0;
};
