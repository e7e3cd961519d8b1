/*
 * Exercises a simulated runtime in which waiting is what moves the clock. The runtime tests take
 * waiters and timers from a SimRuntime, and a wait carries the virtual time forward while timer
 * ticks, scheduled actions and posted UI work run inside it. Results are then read from the clock
 * and from the log of waits, mostly as offsets from kDefaultStart. Tests with a worker thread join
 * it before they compare the log or plain shared variables. Date conversion and scripted or seeded
 * random draws are checked at the end.
 */
#include "platform/sim/SimRuntime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Reduces the wait log to pairs of start offset and requested length. Subtracting kDefaultStart
// keeps the expected values short: a wait begun 200 ms into the run reads as 200, whatever the
// start date is.
std::vector<std::pair<std::int64_t, std::int64_t>> waitsOf(SimRuntime& rt)
{
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (const SimWait& w : rt.time().waits())
        result.emplace_back(w.at - SimRuntime::kDefaultStart, w.ms);
    return result;
}

TEST(SimRuntimeTest, WaitsMoveTheClockAndAreLoggedInOrder)
{
    SimRuntime rt;
    auto waiter = rt.createWaiter();
    EXPECT_TRUE(waiter->wait(200));
    EXPECT_TRUE(waiter->wait(60'000));
    // A zero wait leaves the clock where it is but must still be logged, which is why the list
    // below ends with {60'200, 0}.
    EXPECT_TRUE(waiter->wait(0));
    EXPECT_EQ(rt.clock().nowMillis(), SimRuntime::kDefaultStart + 60'200);
    using P = std::pair<std::int64_t, std::int64_t>;
    EXPECT_EQ(waitsOf(rt), (std::vector<P>{{0, 200}, {200, 60'000}, {60'200, 0}}));
}

TEST(SimRuntimeTest, TimersTickAtTheirDueTimesDuringAWait)
{
    SimRuntime rt;
    auto fast = rt.createTimer();
    auto slow = rt.createTimer();
    std::vector<std::pair<char, std::int64_t>> ticks;
    int fastTicks = 0;
    fast->onTick([&] {
        ticks.emplace_back('f', rt.clock().nowMillis() - SimRuntime::kDefaultStart);
        // The fourth tick falls at 4000, so setting the period to 0 there must suppress the ticks
        // from 5000 to 10'000 while the outer wait is still running.
        if (++fastTicks == 4)
            fast->setPeriod(0); // a run that stops its own timer
    });
    slow->onTick([&] { ticks.emplace_back('s', rt.clock().nowMillis() - SimRuntime::kDefaultStart); });
    fast->setPeriod(1000);
    slow->setPeriod(2500);

    rt.createWaiter()->wait(10'000);

    using T = std::pair<char, std::int64_t>;
    // The two timers must interleave by due time, not run one after the other. The slow tick at
    // 10'000 falls exactly on the end of the wait and still counts, so the end is inclusive.
    EXPECT_EQ(ticks, (std::vector<T>{{'f', 1000},
                                     {'f', 2000},
                                     {'s', 2500},
                                     {'f', 3000},
                                     {'f', 4000},
                                     {'s', 5000},
                                     {'s', 7500},
                                     {'s', 10'000}}));
    EXPECT_EQ(fast->period(), 0);
    EXPECT_EQ(rt.clock().nowMillis(), SimRuntime::kDefaultStart + 10'000);
}

TEST(SimRuntimeTest, ATickThatWaitsIsNotReenteredAndDestroyedTimersStayQuiet)
{
    SimRuntime rt;
    auto waiter = rt.createWaiter();
    auto timer = rt.createTimer();
    int depth = 0;
    int maxDepth = 0;
    int ticks = 0;
    timer->onTick([&] {
        ++ticks;
        // depth counts the handler calls now on the stack. The inner wait runs past further due
        // times of the same timer, so a nested tick would raise depth to 2 and leave that in
        // maxDepth.
        maxDepth = std::max(maxDepth, ++depth);
        waiter->wait(2500); // longer than the period
        --depth;
    });
    timer->setPeriod(1000);
    waiter->wait(6000);
    EXPECT_EQ(maxDepth, 1);
    // Just a lower bound: the first tick at 1000 waits until 3500, which leaves room for another
    // within the 6000. How ticks missed meanwhile are made up is left open.
    EXPECT_GE(ticks, 2);

    const int before = ticks;
    // Destroying the timer must also cancel its pending ticks. The handler refers to locals of
    // this test, and the next wait covers ten of the old periods.
    timer.reset();
    waiter->wait(10'000);
    EXPECT_EQ(ticks, before);
}

TEST(SimRuntimeTest, ScheduledActionsChangeTheWorldInsideAPause)
{
    SimRuntime rt;
    std::vector<std::int64_t> seen;
    // The later action is registered first, so the result shows that due time decides and not the
    // order of registration.
    rt.time().schedule(SimRuntime::kDefaultStart + 30'000, [&] { seen.push_back(rt.clock().nowMillis()); });
    rt.time().schedule(SimRuntime::kDefaultStart + 5'000, [&] { seen.push_back(rt.clock().nowMillis()); });
    auto waiter = rt.createWaiter();
    waiter->wait(10'000);
    EXPECT_EQ(seen, (std::vector<std::int64_t>{SimRuntime::kDefaultStart + 5'000}));
    // This wait runs from 10'000 to 70'000 and so passes 30'000. The action must see the clock at
    // its own due time, not at the end of the wait.
    waiter->wait(60'000);
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1], SimRuntime::kDefaultStart + 30'000);
}

TEST(SimRuntimeTest, AStoppedRunsWaitsReturnFalseAtOnce)
{
    SimRuntime rt;
    std::stop_source source;
    auto waiter = rt.createWaiter(source.get_token());

    // Stopped during a wait (by a tick, as a stop button would from the UI thread).
    auto timer = rt.createTimer();
    timer->onTick([&] { source.request_stop(); });
    timer->setPeriod(3000);
    // The tick at 3000 requests the stop while this wait still has 2000 ms to go, so it must
    // report false although it had begun normally.
    EXPECT_FALSE(waiter->wait(5000));
    EXPECT_TRUE(waiter->stopRequested());
    EXPECT_TRUE(waiter->stopToken().stop_requested());

    // Stopped before: no time passes.
    const std::int64_t before = rt.clock().nowMillis();
    EXPECT_FALSE(waiter->wait(60'000));
    EXPECT_EQ(rt.clock().nowMillis(), before);

    const auto waits = rt.time().waits();
    // The refused second wait took no time but is logged too, marked as stopped like the
    // interrupted one.
    ASSERT_EQ(waits.size(), 2u);
    EXPECT_TRUE(waits[0].stopped);
    EXPECT_TRUE(waits[1].stopped);
}

TEST(SimRuntimeTest, AWorkerLoopOnVirtualTimeStopsFromAnotherThread)
{
    SimRuntime rt;
    std::atomic<int> rounds = 0;
    // std::jthread passes its own stop token to the lambda, so request_stop below reaches the
    // waiter directly. rounds is atomic because the main thread reads it while the worker is still
    // counting.
    std::jthread worker([&](std::stop_token token) {
        auto waiter = rt.createWaiter(token);
        while (waiter->wait(5000))
            ++rounds;
    });
    while (rounds < 3)
        std::this_thread::yield();
    worker.request_stop();
    worker.join();
    const auto waits = rt.time().waits();
    ASSERT_FALSE(waits.empty());
    EXPECT_TRUE(waits.back().stopped);
    // Every completed wait adds one round and one log entry, and the last, stopped wait adds an
    // entry without a round. With 3 rounds the log therefore holds 4 waits.
    EXPECT_EQ(static_cast<int>(waits.size()), rounds + 1);
}

TEST(SimRuntimeTest, TheWaitHookIsADeterministicBreakpoint)
{
    SimRuntime rt;
    std::stop_source source;
    // The hook gets to see a wait before its time passes, so a stop requested here ends that same
    // wait. It runs for waits made on the worker thread, and stop_source may be used from there.
    rt.time().setWaitHook([&](const SimWait& w) {
        if (w.at >= SimRuntime::kDefaultStart + 20'000)
            source.request_stop();
    });
    int rounds = 0;
    std::jthread worker([&] {
        auto waiter = rt.createWaiter(source.get_token());
        while (waiter->wait(5000))
            ++rounds;
    });
    worker.join();
    // Waits starting at 0, 5000, 10'000 and 15'000 complete. The fifth starts at 20'000, where the
    // hook stops it, so the clock stays there. A plain int is enough for rounds because it is read
    // after the join.
    EXPECT_EQ(rounds, 4);
    EXPECT_EQ(rt.clock().nowMillis(), SimRuntime::kDefaultStart + 20'000);
}

TEST(SimRuntimeTest, PostedWorkRunsOnlyWhenTheUiThreadPumps)
{
    SimRuntime rt;
    std::vector<std::string> ran;
    bool workerSawUiThread = true;
    std::jthread worker([&] {
        workerSawUiThread = rt.uiThread().isUiThread();
        rt.uiThread().post([&] { ran.push_back("posted"); });
        rt.createWaiter()->wait(1000); // a worker's wait does not pump the UI thread
        // The main thread is blocked in join at this point, so this call must finish without the
        // UI thread pumping its queue; otherwise the test would hang.
        rt.uiThread().invokeAndWait([&] { ran.push_back("invoked"); });
    });
    worker.join();
    EXPECT_FALSE(workerSawUiThread);
    EXPECT_TRUE(rt.uiThread().isUiThread());
    // The posted action was queued first yet has not run, since nothing has pumped the UI queue so
    // far. The wait below does, which puts it second.
    EXPECT_EQ(ran, (std::vector<std::string>{"invoked"}));
    rt.createWaiter()->wait(10); // a wait on the UI thread keeps it live
    EXPECT_EQ(ran, (std::vector<std::string>{"invoked", "posted"}));
}

TEST(SimRuntimeTest, LocalTimeOfVirtualMillis)
{
    struct Case {
        LocalDateTime t;
    };
    // The last field is the weekday, with Wednesday as 3 and Thursday as 4. The dates cover a leap
    // day at its last millisecond, the day after February in 2000, a century year that is a leap
    // year, and an evening before 1970.
    const LocalDateTime cases[] = {
        {1970, 1, 1, 0, 0, 0, 0, 4},  {2018, 1, 10, 8, 30, 0, 0, 3},  {2024, 2, 29, 23, 59, 59, 999, 4},
        {2000, 3, 1, 12, 0, 0, 0, 3}, {1969, 12, 31, 23, 0, 0, 0, 3},
    };
    for (const LocalDateTime& c : cases) {
        const LocalDateTime back = SimClock::toLocal(SimClock::fromLocal(c));
        // std::tie builds tuples of references, so one comparison covers all eight fields,
        // including the weekday that toLocal has to work out.
        EXPECT_EQ(std::tie(back.year, back.month, back.day, back.hour, back.minute, back.second,
                           back.millisecond, back.weekday),
                  std::tie(c.year, c.month, c.day, c.hour, c.minute, c.second, c.millisecond, c.weekday))
            << c.year << "-" << c.month << "-" << c.day;
    }
    // Ten seconds after 8:29:50 is 8:30:00, so the carry from seconds into minutes shows in
    // localNow.
    SimRuntime rt(LocalDateTime{2018, 1, 10, 8, 29, 50});
    rt.createWaiter()->wait(10'000);
    EXPECT_EQ(rt.clock().localNow().minute, 30);
}

TEST(SimRuntimeTest, RandomDrawsFollowTheScriptThenTheSeed)
{
    SimRandom scripted({7, 100, -5});
    EXPECT_EQ(scripted.between(1, 10), 7);
    // The bounds are put in order first and the scripted 100 is then clamped to 10. In the next
    // draw the scripted -5 is raised to 0 in the same way.
    EXPECT_EQ(scripted.between(10, 1), 10); // reversed range, clamped
    EXPECT_EQ(scripted.between(0, 3), 0);
    // With an empty script the seed decides, so two generators with seed 42 must agree draw by
    // draw. Both ends of the range are allowed results.
    SimRandom a({}, 42);
    SimRandom b({}, 42);
    for (int i = 0; i < 20; ++i) {
        const int x = a.between(5, 9);
        EXPECT_EQ(x, b.between(5, 9));
        EXPECT_GE(x, 5);
        EXPECT_LE(x, 9);
    }
    EXPECT_EQ(scripted.draws().size(), 3u);
}

} // namespace
