#include "log/RunningClock.h"

#include "fakes/FakeWaiter.h"

#include <gtest/gtest.h>

namespace {

// The clock counts rounds of one second; a run of n rounds is a waiter that lets n - 1 waits pass.
TEST(RunningClock, ShowsTheRoundsCountedWithTwoDigitFields)
{
    const struct {
        int rounds;
        const char* shown;
    } cases[] = {
        {1, "已运行：00:00:01"},      // the first display already shows one second
        {59, "已运行：00:00:59"},     //
        {60, "已运行：00:01:00"},     //
        {3599, "已运行：00:59:59"},   //
        {3600, "已运行：01:00:00"},   //
        {360000, "已运行：00:00:00"}, // exactly 100 hours: only the last two hour digits
        {363661, "已运行：01:01:01"}, //
    };
    for (const auto& c : cases) {
        StatusLine line;
        FakeWaiter waiter = stopAfter(c.rounds - 1);
        RunningClock(line).run(waiter);
        EXPECT_EQ(line.label(StatusLine::Label::Running).text, c.shown) << c.rounds << " rounds";
        EXPECT_EQ(waiter.waits.size(), static_cast<std::size_t>(c.rounds));
        EXPECT_EQ(waiter.waits.front(), 1000);
    }
}

} // namespace
