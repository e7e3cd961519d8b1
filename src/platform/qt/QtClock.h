#pragma once

#include "platform/Clock.h"

// The system clock and the user's time zone.
class QtClock : public Clock {
public:
    std::int64_t nowMillis() const override;
    LocalDateTime localNow() const override;
    // The local date and time of a Unix time in milliseconds, in the user's time zone.
    static LocalDateTime localOf(std::int64_t millis);
};
