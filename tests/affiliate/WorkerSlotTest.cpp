#include "affiliate/WorkerSlot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace {

using namespace std::chrono_literals;

// A run may wait for the very thread that restarts its slot: the login launcher and the client
// calls wait for the UI thread (a dialog, a window) that presses the buttons. The restart must
// leave that thread free, and the next run must still start only once the old one has ended.
TEST(WorkerSlot, RestartLeavesTheCallerFreeWhileTheOldRunWaitsForIt)
{
    WorkerSlot slot;
    std::promise<void> callerAnswers;
    std::shared_future<void> answered = callerAnswers.get_future().share();
    std::atomic<bool> firstEnded{false};
    std::promise<bool> secondSawFirstEnded;
    std::promise<void> firstStarted;

    slot.restart([&, answered](std::stop_token) {
        firstStarted.set_value();
        answered.wait(); // a stop request does not end this wait: only the caller does
        firstEnded = true;
    });
    // A run stopped before it began is skipped, so the restart comes once the first run is going.
    firstStarted.get_future().wait();
    auto restart = std::async(std::launch::async, [&] {
        slot.restart([&](std::stop_token) { secondSawFirstEnded.set_value(firstEnded.load()); });
    });
    const bool returned = restart.wait_for(20s) == std::future_status::ready;
    EXPECT_FALSE(slot.idle());
    callerAnswers.set_value();
    EXPECT_TRUE(returned) << "restart waited for a run that waits for the caller";

    auto second = secondSawFirstEnded.get_future();
    ASSERT_EQ(second.wait_for(20s), std::future_status::ready);
    EXPECT_TRUE(second.get()) << "two runs of one slot overlapped";
    restart.get();
    slot.stop();
    EXPECT_TRUE(slot.idle());
}

TEST(WorkerSlot, RequestStopEndsARunThatWatchesItsTokenAndIdleSaysSo)
{
    WorkerSlot slot;
    std::promise<void> started;
    slot.restart([&](std::stop_token stop) {
        started.set_value();
        while (!stop.stop_requested()) {
            std::this_thread::yield();
        }
    });
    started.get_future().wait();
    EXPECT_FALSE(slot.idle());
    slot.requestStop();
    // The caller keeps doing its own work until the run is gone, then joins it at no cost.
    while (!slot.idle()) {
        std::this_thread::yield();
    }
    slot.stop();
}

} // namespace
