#pragma once

#include "platform/Clock.h"
#include "platform/sim/SimTime.h"

// The virtual clock read as a wall clock. Virtual milliseconds count from the Unix epoch in
// local time, so the local date is the UTC date of the same count: no time zones.
class SimClock : public Clock {
public:
    explicit SimClock(const SimTime& time);
    std::int64_t nowMillis() const override;
    LocalDateTime localNow() const override;

    static LocalDateTime toLocal(std::int64_t millis);
    static std::int64_t fromLocal(const LocalDateTime& t);

private:
    const SimTime& m_time;
};
