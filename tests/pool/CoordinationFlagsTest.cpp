/*
 * Checks how the engine, a broadcast and an auto-clear take turns through one CoordinationFlags
 * object. The engine only tries and is refused at once, while the other two wait in steps through
 * a Waiter and give up when a wait is stopped. A broadcast raises its flag before it waits, which
 * keeps new entries out; an auto-clear raises its flag only once the way is clear. The fake
 * waiters release the blocking flag at a chosen call, so the waiting cases need no second thread,
 * and the last case uses real ones.
 */
#include "pool/CoordinationFlags.h"

#include "fakes/FakeWaiter.h"

#include <gmock/gmock.h>

#include <thread>

namespace {

using ::testing::ElementsAre;

TEST(CoordinationFlags, TheEngineGivesWayToABroadcastAndAnAutoClear)
{
    CoordinationFlags flags;
    FakeWaiter waiter;
    ASSERT_TRUE(flags.beginBroadcast(waiter, 2000));
    EXPECT_FALSE(flags.tryBeginEntry());
    // A refused attempt leaves no busy mark behind, so the engine owes no endEntry for it.
    EXPECT_FALSE(flags.engineBusy());
    flags.endBroadcast();

    ASSERT_TRUE(flags.beginAutoClear(waiter));
    EXPECT_FALSE(flags.tryBeginEntry());
    flags.endAutoClear();

    EXPECT_TRUE(flags.tryBeginEntry());
    EXPECT_TRUE(flags.engineBusy());
    EXPECT_TRUE(waiter.waits.empty());
}

TEST(CoordinationFlags, ABroadcastWaitsForTheEngineThenForAnAutoClear)
{
    CoordinationFlags flags;
    FakeWaiter clearWaiter;
    ASSERT_TRUE(flags.tryBeginEntry());
    FakeWaiter waiter([&](int call) {
        EXPECT_TRUE(flags.broadcasting());
        // The callback plays the engine finishing during the first wait. Its next attempt must
        // fail, or a steady run of entries could hold the broadcast off for ever.
        if (call == 1) {
            flags.endEntry();
            EXPECT_FALSE(flags.tryBeginEntry());
        }
        return call < 10;
    });
    ASSERT_TRUE(flags.beginBroadcast(waiter, 2000));
    EXPECT_THAT(waiter.waits, ElementsAre(2000));

    flags.endBroadcast();
    ASSERT_TRUE(flags.beginAutoClear(clearWaiter));
    FakeWaiter second([&](int call) {
        if (call == 2) {
            flags.endAutoClear();
        }
        return call < 10;
    });
    ASSERT_TRUE(flags.beginBroadcast(second, 2000));
    // The auto-clear ends in the second call, so the broadcast has waited two steps of the length
    // it was given.
    EXPECT_THAT(second.waits, ElementsAre(2000, 2000));
}

// The auto-clear must not hold its flag while it waits for a broadcast, or a broadcast waiting
// for the auto-clear would wait for ever.
TEST(CoordinationFlags, AnAutoClearGivesWayToABroadcast)
{
    CoordinationFlags flags;
    FakeWaiter broadcastWaiter;
    ASSERT_TRUE(flags.beginBroadcast(broadcastWaiter, 2000));
    FakeWaiter waiter([&](int call) {
        EXPECT_FALSE(flags.autoClearing());
        if (call == 3) {
            flags.endBroadcast();
        }
        return call < 10;
    });
    ASSERT_TRUE(flags.beginAutoClear(waiter));
    EXPECT_THAT(waiter.waits, ElementsAre(1000, 1000, 1000));
    EXPECT_TRUE(flags.autoClearing());
}

TEST(CoordinationFlags, AStoppedWaitLeavesTheFlagClear)
{
    CoordinationFlags flags;
    ASSERT_TRUE(flags.tryBeginEntry());
    // The entry begun above is never ended, so both waits below can end only by being stopped.
    FakeWaiter stoppedClear = stopAfter(0);
    EXPECT_FALSE(flags.beginAutoClear(stoppedClear));
    EXPECT_FALSE(flags.autoClearing());
    FakeWaiter stoppedBroadcast = stopAfter(1);
    EXPECT_FALSE(flags.beginBroadcast(stoppedBroadcast, 2000));
    // The broadcast's flag was up while it waited, so a stopped wait has to lower it again, or the
    // engine would be refused from then on.
    EXPECT_FALSE(flags.broadcasting());
    EXPECT_EQ(stoppedBroadcast.waits.size(), 2u);
}

// Threads start the three activities over and over: never two at once, and none stuck.
TEST(CoordinationFlags, AtMostOneActivityAtATime)
{
    CoordinationFlags flags;
    std::atomic<int> inside{0};
    std::atomic<bool> overlap{false};
    // Never reports a stop, so a begin call returns only when it has its turn, and a deadlock
    // shows as a test that hangs.
    class YieldingWaiter : public Waiter {
    public:
        bool wait(std::int64_t) override
        {
            std::this_thread::yield();
            return true;
        }
        bool stopRequested() const override { return false; }
        std::stop_token stopToken() const override { return {}; }
    };
    const auto work = [&] {
        // fetch_add returns the count before the addition: a second thread entering while one is
        // inside reads 1 and records the overlap.
        if (inside.fetch_add(1) != 0) {
            overlap = true;
        }
        std::this_thread::yield();
        inside.fetch_sub(1);
    };
    constexpr int kRounds = 2000;
    std::jthread engine([&] {
        // Only entries that began are counted, so refusals do not shorten the engine's 2000
        // rounds.
        for (int done = 0; done < kRounds;) {
            if (flags.tryBeginEntry()) {
                work();
                flags.endEntry();
                ++done;
            } else {
                std::this_thread::yield();
            }
        }
    });
    // Two broadcasts, as two plan runners may start them: they too take turns.
    const auto broadcasts = [&] {
        YieldingWaiter waiter;
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_TRUE(flags.beginBroadcast(waiter, 2000));
            work();
            flags.endBroadcast();
        }
    };
    std::jthread broadcast(broadcasts);
    std::jthread secondBroadcast(broadcasts);
    std::jthread autoClear([&] {
        YieldingWaiter waiter;
        for (int i = 0; i < kRounds; ++i) {
            ASSERT_TRUE(flags.beginAutoClear(waiter));
            work();
            flags.endAutoClear();
        }
    });
    engine.join();
    broadcast.join();
    secondBroadcast.join();
    autoClear.join();
    EXPECT_FALSE(overlap);
}

} // namespace
