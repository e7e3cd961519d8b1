/*
 * Tests the automatic clearing of the send pool and its cache folders, and the timer that triggers
 * it. The pool tests set up a pool, in two cases with an entry in progress, call autoClear with a
 * fake waiter and check files, log and flags. The clear must claim the engine flag, wait for a
 * running entry, keep the memory of posted items and release the flag again. The timer test drives
 * one AutoClearTimer through a chain of settings with a fake timer, so no real time is involved.
 */
#include "PoolFixture.h"

#include "pool/AutoClearTimer.h"

#include "fakes/FakeTimer.h"
#include "fakes/FakeWaiter.h"
#include "settings/FileUtil.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct AutoClearTest : PoolFixture {
    std::filesystem::path cache = root.path() / "cache";

    void fillCaches()
    {
        for (const char* folder : {"api", "images", "quan", "item"}) {
            FileUtil::writeFileAtomic(cache / folder / "old.qz", "x");
        }
    }
    bool cachesEmpty() const
    {
        for (const char* folder : {"api", "images", "quan", "item"}) {
            // A folder that has vanished counts as a failure too: a clear has to empty the four
            // folders but leave them in place.
            if (!std::filesystem::is_directory(cache / folder) ||
                !std::filesystem::is_empty(cache / folder)) {
                return false;
            }
        }
        return true;
    }
};

// A send in progress: the clear waits until the engine has finished its entry, then clears.
TEST_F(AutoClearTest, WaitsForTheEngineThenClearsPoolAndCaches)
{
    fill(4, 2);
    pool.save();
    fillCaches();
    pool.recordPosted("600000000001", 1);
    pool.recordPosted("600000000002", 2);
    const std::string posted = "\r\n600000000001\r\n600000000002";
    // Plays the engine in the middle of an entry. The entry is held until the second wait ends it,
    // so autoClear cannot go ahead before that.
    ASSERT_TRUE(flags.tryBeginEntry());

    bool engineCouldStart = false;
    FakeWaiter waiter([&](int call) {
        EXPECT_TRUE(std::filesystem::exists(file.path())) << "cleared while the engine was busy";
        if (call == 2) {
            flags.endEntry();
            // Should the entry start after all, it is ended at once, so the clear can still finish
            // and the fault shows up in engineCouldStart.
            if (flags.tryBeginEntry()) { // a new entry must not start now
                engineCouldStart = true;
                flags.endEntry();
            }
        }
        // Returning false from the tenth call on ends the waiting, so a clear that never notices
        // the free engine fails the test instead of looping forever.
        return call < 10;
    });
    int cloud = 0;
    int selfSelected = 0;
    ASSERT_TRUE(pool.autoClear(waiter, {[&] { ++cloud; }, [&] { ++selfSelected; }}));

    // The entry ends during the second wait, so two waits of 1000 ms are expected and no third.
    EXPECT_THAT(waiter.waits, ElementsAre(1000, 1000));
    EXPECT_FALSE(engineCouldStart);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.boundary(), 0u);
    EXPECT_EQ(poolLabel(), "发送池：0 条");
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    EXPECT_TRUE(cachesEmpty());
    // All three memory files must outlive the clear with both ids, each preceded by a line break.
    // Without them the follow-up updates could bring items back that were already posted.
    EXPECT_EQ(FileUtil::readFile(memory.path(PoolMemory::File::SentItems)), posted);
    EXPECT_EQ(FileUtil::readFile(memory.path(PoolMemory::File::CloudTaken)), posted);
    EXPECT_EQ(FileUtil::readFile(memory.path(PoolMemory::File::SelfSelectedTaken)), posted);
    EXPECT_TRUE(memory.contains(PoolMemory::File::CloudTaken, "600000000002"));
    EXPECT_TRUE(pool.isDuplicate("600000000001", 5));
    EXPECT_EQ(cloud, 1);
    EXPECT_EQ(selfSelected, 1);
    EXPECT_THAT(logTexts(), ElementsAre("开始清理发送池与缓存文件！", "清理发送池与缓存完成！",
                                        "由于开启了自动更新云数据，现在开始更新（会过滤已发数据）！",
                                        "由于开启了自选数据，现在开始更新（会过滤已发数据）！"));
    EXPECT_FALSE(flags.autoClearing());
    EXPECT_TRUE(flags.tryBeginEntry());
}

TEST_F(AutoClearTest, WithoutFollowUpsOnlyClears)
{
    fill(2, 0);
    FakeWaiter waiter;
    ASSERT_TRUE(pool.autoClear(waiter));
    // With no entry in progress the clear must start straight away, without a single wait.
    EXPECT_THAT(waiter.waits, IsEmpty());
    EXPECT_THAT(logTexts(), ElementsAre("开始清理发送池与缓存文件！", "清理发送池与缓存完成！"));
    EXPECT_TRUE(cachesEmpty());
}

TEST_F(AutoClearTest, AStoppedWaitClearsNothing)
{
    fill(3, 1);
    pool.save();
    ASSERT_TRUE(flags.tryBeginEntry());
    // The entry is never ended in this test, so a stopped wait is the way out of autoClear.
    FakeWaiter waiter = stopAfter(1);
    EXPECT_FALSE(pool.autoClear(waiter));
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(file.path()));
    // Even the opening log line has to hold back until the engine is free; a clear given up while
    // waiting leaves no trace in the log.
    EXPECT_THAT(logTexts(), IsEmpty());
    // The flag must be released on this path as well, or the engine could not begin another entry.
    EXPECT_FALSE(flags.autoClearing());
}

TEST(AutoClearTimer, FollowsTheCheckBoxAndTheMinutes)
{
    FakeClock clock;
    ActivityLog log(clock);
    FakeTimer timer;
    int clears = 0;
    AutoClearTimer autoClear(timer, log, [&] { ++clears; });

    // The steps share one object and build on each other, so their order matters. Periods are
    // minutes times 60'000: 30 gives 1'800'000. An invalid edit keeps the previous period, while
    // ticking the box with invalid text leaves the timer off. A tick sets the period to 0 until
    // clearFinished, so clears cannot overlap. The huge number would exceed an int and is capped
    // at INT_MAX.
    const struct {
        const char* name;
        std::function<void()> act;
        int period;
        const char* logLine; // nullptr: none
    } steps[] = {
        {"ticked with 30", [&] { autoClear.setTicked(true, "30"); }, 1800000, nullptr},
        {"minutes edited", [&] { autoClear.minutesEdited("10"); }, 600000, "清空发送池时间更改为：10 分钟！"},
        {"edited to zero", [&] { autoClear.minutesEdited("0"); }, 600000, nullptr},
        {"edited to text", [&] { autoClear.minutesEdited("abc"); }, 600000, nullptr},
        {"edited to 5", [&] { autoClear.minutesEdited(" 5"); }, 300000, "清空发送池时间更改为： 5 分钟！"},
        {"tick", [&] { timer.fire(); }, 0, nullptr},
        {"clear finished", [&] { autoClear.clearFinished(); }, 300000, nullptr},
        {"cleared", [&] { autoClear.setTicked(false, "5"); }, 0, nullptr},
        {"edited while cleared", [&] { autoClear.minutesEdited("7"); }, 0, nullptr},
        {"clear finished while cleared", [&] { autoClear.clearFinished(); }, 0, nullptr},
        {"ticked with text", [&] { autoClear.setTicked(true, "半小时"); }, 0, nullptr},
        {"ticked with a huge number", [&] { autoClear.setTicked(true, "99999999999"); }, INT_MAX, nullptr},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const std::size_t linesBefore = log.size();
        step.act();
        EXPECT_EQ(timer.period(), step.period);
        if (step.logLine != nullptr) {
            ASSERT_EQ(log.size(), linesBefore + 1);
            // The newest log line is at the front. For the input " 5" it repeats the text as
            // typed, including the space, although the period is computed from 5.
            EXPECT_EQ(log.rows().front().text, step.logLine);
        } else {
            EXPECT_EQ(log.size(), linesBefore);
        }
    }
    EXPECT_EQ(clears, 1);
}

} // namespace
