#include "EngineWorld.h"

#include "channels/QqGroupChannel.h"
#include "engine/QqChannelAdapter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

using ::testing::Contains;

namespace {

constexpr std::int64_t kHour = 3'600'000;

std::size_t countOf(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<std::size_t>(std::count(lines.begin(), lines.end(), line));
}

// Messages the WeChat groups received, by group.
std::map<std::string, int> weChatPosts(const EngineWorld& world)
{
    std::map<std::string, int> posts;
    for (const std::string& line : world.journal.starting("微信→")) {
        const std::size_t slash = line.find('/');
        posts[line.substr(slash + 1, line.find(':', slash) - slash - 1)] += 1;
    }
    return posts;
}

bool allPosted(EngineWorld& world)
{
    return !world.pool.hasWaiting() && !world.flags.engineBusy();
}

// The caps count the messages each group and the account got on the local day. When every group
// is at its cap the entries wait, none taken, and go out after midnight.
TEST(SendLimitsEngineTest, CapsCountExactlyPerGroupAndDayAndNothingWaitsLostAcrossMidnight)
{
    struct Case {
        const char* name;
        const char* groupCap;
        const char* channelCap;
        std::map<std::string, int> firstDay;
        std::map<std::string, int> bothDays;
    };
    const Case cases[] = {
        {"two per group",
         "2",
         "0",
         {{"微A", 2}, {"微B", 2}, {"微C", 2}},
         {{"微A", 4}, {"微B", 4}, {"微C", 4}}},
        // The account's cap ends the day inside an entry: its last group waits for no one.
        {"five for the account",
         "0",
         "5",
         {{"微A", 2}, {"微B", 2}, {"微C", 1}},
         {{"微A", 4}, {"微B", 4}, {"微C", 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world({2018, 1, 10, 23, 0, 0});
        world.sim.desktop.openWeChatMain({"微A", "微B", "微C"});
        world.configure([&](Settings& s) {
            s.选择框_微信 = true;
            s.超级列表框_微信群 = {EngineWorld::group("微A"), EngineWorld::group("微B"),
                                   EngineWorld::group("微C")};
            s.编辑框_单群每日上限 = c.groupCap;
            s.编辑框_单号每日上限 = c.channelCap;
        });
        for (const char* entry : {"E1", "E2", "E3", "E4"})
            world.addEntry(entry);
        const std::string hold = "log:所有发送渠道都已暂停或达到今日上限，00:00 后继续发送";
        std::map<std::string, int> firstDay;
        std::int64_t heldAt = -1;

        world.runEngineUntil([&] { return allPosted(world); },
                             [&](const SimWait&) {
                                 if (heldAt < 0 && world.journal.contains(hold)) {
                                     heldAt = world.elapsed();
                                     firstDay = weChatPosts(world);
                                     EXPECT_EQ(world.pool.rows().back().status, PoolEntry::kWaiting);
                                 }
                             },
                             48 * kHour);

        EXPECT_EQ(firstDay, c.firstDay);
        EXPECT_LT(heldAt, kHour);
        EXPECT_EQ(weChatPosts(world), c.bothDays);
        EXPECT_EQ(world.sent.value(), 4);
        EXPECT_EQ(countOf(world.journal.lines(), hold), 1u); // said once, not at every look
        EXPECT_EQ(countOf(world.journal.lines(), hold), 1u);
    }
}

// Inside the quiet hours nothing is posted and no entry is taken; afterwards every waiting entry
// goes out once.
TEST(SendLimitsEngineTest, NothingIsPostedInsideTheQuietHoursAndNothingIsLost)
{
    EngineWorld world({2018, 1, 10, 21, 59, 58});
    world.sim.desktop.openWeChatMain({"微A"});
    world.configure([](Settings& s) {
        s.选择框_微信 = true;
        s.超级列表框_微信群 = {EngineWorld::group("微A")};
        s.选择框_免打扰 = true;
        s.编辑框_免打扰开始 = "22:00";
        s.编辑框_免打扰结束 = "07:00";
    });
    for (const char* entry : {"E1", "E2", "E3", "E4"})
        world.addEntry(entry);
    std::set<std::size_t> postsSeenInQuiet;
    std::set<std::size_t> waitingSeenInQuiet;

    world.runEngineUntil([&] { return allPosted(world); },
                         [&](const SimWait&) {
                             const LocalDateTime t = world.sim.runtime.clock().localNow();
                             if (t.hour >= 22 || t.hour < 7) {
                                 postsSeenInQuiet.insert(world.journal.starting("微信→").size());
                                 std::size_t waiting = 0;
                                 for (const PoolEntry& entry : world.pool.rows())
                                     waiting += entry.status == PoolEntry::kWaiting ? 1 : 0;
                                 waitingSeenInQuiet.insert(waiting);
                             }
                         },
                         12 * kHour);

    EXPECT_EQ(postsSeenInQuiet.size(), 1u);
    EXPECT_EQ(waitingSeenInQuiet.size(), 1u);
    EXPECT_EQ(weChatPosts(world), (std::map<std::string, int>{{"微A", 4}}));
    EXPECT_GE(world.elapsed(), 9 * kHour);
    EXPECT_EQ(countOf(world.journal.lines(), "log:免打扰时段（22:00-07:00），07:00 后继续发送"), 1u);
}

// The same product goes into the same group once in the period; a group that had it is skipped
// with a line, the others get it, and an entry no group may take is passed over.
TEST(SendLimitsEngineTest, TheSameProductGoesIntoAGroupOnceInItsPeriod)
{
    EngineWorld world;
    world.sim.desktop.openWeChatMain({"微A", "微B"});
    world.configure([](Settings& s) {
        s.选择框_微信 = true;
        s.超级列表框_微信群 = {EngineWorld::group("微A")};
    });
    world.addEntry("P1");
    world.runEngineUntil([&] { return allPosted(world); });
    world.edit([](Settings& s) {
        s.超级列表框_微信群 = {EngineWorld::group("微A"), EngineWorld::group("微B")};
    });
    world.addEntry("P1"); // the fake preparer's item id is the entry's text
    world.addEntry("P1");

    world.runEngineUntil([&] { return allPosted(world); });

    EXPECT_EQ(weChatPosts(world), (std::map<std::string, int>{{"微A", 1}, {"微B", 1}}));
    const std::vector<std::string> log = world.logTexts();
    EXPECT_EQ(countOf(log, "微信群【微A】24 小时内已发过该商品，跳过该群"), 2u);
    EXPECT_THAT(log, Contains("本条数据没有可发送的群（微信群【微A】24 小时内已发过该商品、微信群【微B】24 "
                              "小时内已发过该商品），跳过！"));
    EXPECT_EQ(world.sent.value(), 2);
}

// The gateway holds the mobile-Taobao account back: that channel rests from the first sign,
// nothing more goes to it, QQ goes on; once the cool-down is over it posts again.
TEST(SendLimitsEngineTest, AHeldBackMobileAccountRestsWhileTheOtherChannelsGoOn)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_手淘 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "9001"),
                               EngineWorld::group("淘2", "", "", "9002")};
        s.编辑框_风控冷却小时 = "2";
    });
    world.mobileTaobao.m_restricted = true;
    for (const char* entry : {"E1", "E2", "E3"})
        world.addEntry(entry);

    world.runEngineUntil([&] { return allPosted(world); });

    EXPECT_EQ(world.journal.starting("QQ→").size(), 3u);
    EXPECT_EQ(world.journal.starting("手淘文→").size(), 1u);
    EXPECT_TRUE(world.journal.starting("手淘文→9002").empty());
    EXPECT_EQ(countOf(world.logTexts(), "手淘号可能被风控，手淘群暂停发送到 10:00"), 1u);
    EXPECT_EQ(world.statusLine.label(StatusLine::Label::Pause).text,
              "手淘号可能被风控，手淘群暂停发送到 10:00");

    // Mobile Taobao alone: the entry waits out the rest; then what the channel owes (the three
    // entries QQ alone got) and the entry go to both groups, each once.
    world.mobileTaobao.m_restricted = false;
    world.edit([](Settings& s) { s.选择框_QQ = false; });
    world.addEntry("E4");
    world.runEngineUntil([&] { return allPosted(world); }, {}, 6 * kHour);

    EXPECT_GE(world.elapsed(), 2 * kHour);
    for (const char* entry : {"E1", "E2", "E3", "E4"}) {
        SCOPED_TRACE(entry);
        EXPECT_EQ(world.journal.starting("手淘文→9001:" + std::string(entry)).size(),
                  entry == std::string("E1") ? 2u : 1u);
        EXPECT_EQ(world.journal.starting("手淘文→9002:" + std::string(entry)).size(), 1u);
    }
    EXPECT_THAT(world.logTexts(), Contains("所有发送渠道都已暂停或达到今日上限，10:00 后继续发送"));
    EXPECT_THAT(world.logTexts(), Contains("手淘群暂停结束，恢复发送"));
    EXPECT_EQ(world.statusLine.label(StatusLine::Label::Pause).text, "");
}

// A group window that keeps refusing the focus rests the QQ channel; the entry no group got waits,
// and the resume control lets it go out, once, to every group.
TEST(SendLimitsEngineTest, AWindowThatKeepsRefusingTheFocusRestsTheChannelUntilResumed)
{
    EngineWorld world;
    DesktopProfile profile;
    profile.qqInput = InputMode::Foreground;
    QqGroupChannel qqChannel{world.sim.desktop,
                             world.sim.clipboard,
                             world.sim.shell,
                             world.sim.processes,
                             world.sim.dialog,
                             world.log,
                             {"/sim/QQ群文件夹", "*.desktop", profile}};
    QqChannelAdapter qq{qqChannel};
    SendEngine engine{world.engineDeps({qq, world.wechat, world.mobileTaobao}, &world.health)};
    const WindowId stubborn = world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openQqChat("群B");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
    });
    world.sim.desktop.refuseActivation(stubborn);
    for (const char* entry : {"E1", "E2", "E3"})
        world.addEntry(entry);
    const std::string hold = "所有发送渠道都已暂停或达到今日上限，08:";

    std::atomic<bool> resumed{false};
    world.runUntil(
        engine, [&] { return resumed && allPosted(world); },
        [&](const SimWait&) {
            const std::vector<std::string> log = world.logTexts();
            const bool holding = std::any_of(log.begin(), log.end(),
                                             [&](const std::string& line) { return line.starts_with(hold); });
            if (holding && !resumed) {
                // The user mends the window and presses the resume control.
                world.sim.desktop.refuseActivation(stubborn, false);
                world.health.resumeChannel(GroupKind::Qq);
                resumed = true;
            }
        },
        48 * kHour);

    EXPECT_TRUE(resumed);
    EXPECT_EQ(world.sim.desktop.delivered("群A").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群B").size(), 3u);
    const std::vector<std::string> log = world.logTexts();
    EXPECT_EQ(countOf(log, "QQ号可能被风控，QQ群暂停发送到 08:00"), 1u);
    EXPECT_THAT(
        log,
        Contains("没有发送到任何群（QQ群【群A】无法激活窗口，跳过该群、QQ群暂停发送），本条数据改回未发， 5 "
                 "秒后重试！"));
    EXPECT_THAT(log, Contains("QQ群恢复发送（手动）"));
    EXPECT_EQ(world.sent.value(), 3);
}

} // namespace
