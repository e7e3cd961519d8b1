/*
 * Runs a clearing action periodically as a one-shot cycle: a tick sets the period to 0 and starts
 * the clear, and clearFinished() must follow to arm the next wait from the latest minutes text.
 */
#include "pool/AutoClearTimer.h"

#include <charconv>
#include <climits>
#include <cstdint>

namespace {

constexpr std::int64_t kMinuteMs = 60000;

} // namespace

AutoClearTimer::AutoClearTimer(Timer& timer, ActivityLog& log, std::function<void()> startClear)
    : m_timer(timer), m_log(log), m_startClear(std::move(startClear))
{
    // The callback captures this, so the object must stay at its address for as long as the timer
    // can tick.
    m_timer.onTick([this] {
        m_timer.setPeriod(0);
        m_startClear();
    });
}

void AutoClearTimer::setTicked(bool ticked, std::string_view minutes)
{
    m_ticked = ticked;
    m_minutes = std::string(minutes);
    m_timer.setPeriod(ticked ? periodMs(m_minutes) : 0);
}

void AutoClearTimer::minutesEdited(std::string_view minutes)
{
    m_minutes = std::string(minutes);
    const int period = periodMs(m_minutes);
    // Text that gives 0 leaves the current period running, but it is already stored and
    // clearFinished() will use it.
    if (m_ticked && period > 0) {
        m_timer.setPeriod(period);
        m_log.add("清空发送池时间更改为：" + m_minutes + " 分钟！");
    }
}

void AutoClearTimer::clearFinished()
{
    if (m_ticked) {
        m_timer.setPeriod(periodMs(m_minutes));
    }
}

int AutoClearTimer::periodMs(std::string_view minutes)
{
    // Leading blanks and a leading integer, as a number box reads; anything else is 0.
    const std::size_t start = minutes.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        return 0;
    }
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars(minutes.data() + start, minutes.data() + minutes.size(), value);
    // On overflow from_chars leaves value at 0, so this check must precede the one below.
    if (ec == std::errc::result_out_of_range) {
        return INT_MAX;
    }
    if (ec != std::errc() || value <= 0) {
        return 0;
    }
    // Dividing first avoids int overflow: 35791 minutes gives 2147460000 ms, while 35792 is capped
    // at INT_MAX.
    return value > INT_MAX / kMinuteMs ? INT_MAX : static_cast<int>(value * kMinuteMs);
}
