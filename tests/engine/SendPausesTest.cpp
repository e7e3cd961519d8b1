/*
 * Runs the group pause and the entry pause on a simulated runtime, so that a pause is checked from
 * its recorded waits and random draws. Each test sets a range as text, passes a waiter to the
 * pause, then compares the logged sentence with the wait in milliseconds. A pause returns true
 * when it ran to its end and false when its run was stopped.
 */
#include "engine/SendPauses.h"

#include "platform/sim/SimRuntime.h"

#include <gtest/gtest.h>

namespace {

struct PauseWorld {
    SimRuntime rt;
    ActivityLog log{rt.clock()};
    SendPauses pauses{rt.random(), log};
    std::unique_ptr<Waiter> waiter = rt.createWaiter();
    Settings settings;
    std::vector<std::string> lines; // every line logged, oldest first

    // The observer keeps this object's address, so a PauseWorld has to stay where it was built.
    PauseWorld()
    {
        log.addObserver([this](const LogChange& change) { lines.push_back(change.row.text); });
    }

    void set(const char* low, const char* high)
    {
        const std::string lowText(low);
        const std::string highText(high);
        settings.编辑框_群之间等待1 = settings.编辑框_发完后等待1 = lowText;
        settings.编辑框_群之间等待2 = settings.编辑框_发完后等待2 = highText;
    }
};

TEST(SendPausesTest, ZeroToZeroLogsZeroAndStillWaitsASecond)
{
    PauseWorld w;
    w.set("0", "0");
    EXPECT_TRUE(w.pauses.groupPause(w.settings, *w.waiter));
    EXPECT_TRUE(w.pauses.entryPause(w.settings, *w.waiter));

    EXPECT_EQ(w.lines, (std::vector<std::string>{"【群间隔】0 秒后发送下一个群！",
                                                 "【发完间隔】0 秒后发送下一组数据！"}));
    const std::vector<SimWait> waits = w.rt.time().waits();
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_EQ(waits[0].ms, 1000);
    EXPECT_EQ(waits[1].ms, 1000);
    EXPECT_TRUE(w.rt.simRandom().draws().empty());
}

TEST(SendPausesTest, EveryDrawLiesWithinTheRangeAndIsWaitedInWholeSeconds)
{
    PauseWorld w;
    w.set("30", "60");
    bool sawLow = false;
    bool sawHigh = false;
    // The range 30 to 60 holds 31 values, so 300 even draws are very unlikely to miss either end.
    for (int i = 0; i < 300; ++i) {
        ASSERT_TRUE(w.pauses.entryPause(w.settings, *w.waiter));
        const SimWait wait = w.rt.time().waits().back();
        const std::int64_t seconds = wait.ms / 1000;
        EXPECT_TRUE(seconds >= 30 && seconds <= 60) << seconds;
        EXPECT_EQ(wait.ms % 1000, 0);
        if (w.lines.back() != ActivityLog::kCleanupText) { // the log empties itself now and then
            EXPECT_EQ(w.lines.back(), "【发完间隔】" + std::to_string(seconds) + " 秒后发送下一组数据！");
        }
        sawLow = sawLow || seconds == 30;
        sawHigh = sawHigh || seconds == 60;
    }
    EXPECT_TRUE(sawLow && sawHigh);
}

TEST(SendPausesTest, AStoppedRunEndsThePause)
{
    PauseWorld w;
    w.set("5", "5");
    std::stop_source stop;
    stop.request_stop();
    const std::unique_ptr<Waiter> stopped = w.rt.createWaiter(stop.get_token());
    EXPECT_FALSE(w.pauses.groupPause(w.settings, *stopped));
    // The sentence is logged even though the stop came first, so only the return value tells the
    // caller that the pause was cut short.
    EXPECT_EQ(w.lines, std::vector<std::string>{"【群间隔】5 秒后发送下一个群！"});
}

} // namespace
