#include "platform/qt/QtClock.h"

#include <chrono>
#include <ctime>

std::int64_t QtClock::nowMillis() const
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

LocalDateTime QtClock::localNow() const
{
    return localOf(nowMillis());
}

LocalDateTime QtClock::localOf(std::int64_t millis)
{
    const std::time_t seconds = static_cast<std::time_t>(millis / 1000);
    std::tm tm{};
    localtime_r(&seconds, &tm);
    return {tm.tm_year + 1900,
            tm.tm_mon + 1,
            tm.tm_mday,
            tm.tm_hour,
            tm.tm_min,
            tm.tm_sec,
            static_cast<int>(millis % 1000),
            tm.tm_wday};
}
