#include "engine/SendHealth.h"
#include "engine/SendLimits.h"

#include "fakes/TempDir.h"
#include "platform/sim/SimClock.h"
#include "platform/sim/SimTime.h"
#include "settings/FileUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

using ::testing::Contains;
using ::testing::HasSubstr;

namespace {

using Signal = SendOutcome::Signal;
constexpr std::int64_t kHour = 3'600'000;

TEST(SendLimits, AnEntryThatCannotBeReadIsItsDefaultWithAPlainLine)
{
    struct Case {
        std::function<void(Settings&)> edit;
        std::function<int(const SendLimits&)> value;
        int expected;
        std::string problem; // "": none
    };
    const Case cases[] = {
        {[](Settings& s) { s.编辑框_单群每日上限 = " 5 "; }, [](const SendLimits& l) { return l.groupCap; },
         5, ""},
        {[](Settings& s) { s.编辑框_单群每日上限 = "五"; }, [](const SendLimits& l) { return l.groupCap; }, 0,
         "【单群每日上限】“五”无法识别，按 0 处理"},
        {[](Settings& s) { s.编辑框_单号每日上限 = "-3"; }, [](const SendLimits& l) { return l.channelCap; },
         0, "【单号每日上限】“-3”无法识别，按 0 处理"},
        {[](Settings& s) { s.编辑框_同群同商品小时 = "0"; },
         [](const SendLimits& l) { return l.sameProductHours; }, 0, ""},
        {[](Settings& s) { s.编辑框_风控冷却小时 = "0"; },
         [](const SendLimits& l) { return l.coolDownHours; }, 24, "【风控冷却小时】“0”无法识别，按 24 处理"},
        {[](Settings& s) { s.编辑框_连续失败次数 = "2次"; },
         [](const SendLimits& l) { return l.failuresInRow; }, 3, "【连续失败次数】“2次”无法识别，按 3 处理"},
        {[](Settings& s) {
             s.选择框_免打扰 = true;
             s.编辑框_免打扰开始 = "23:5";
         },
         [](const SendLimits& l) { return l.quietStart; }, 22 * 60,
         "【免打扰开始】“23:5”无法识别，按 22:00 处理"},
        // Quiet hours off: their times are not looked at.
        {[](Settings& s) { s.编辑框_免打扰结束 = "7点"; }, [](const SendLimits& l) { return l.quietEnd; },
         7 * 60, ""},
        {[](Settings& s) {
             s.选择框_免打扰 = true;
             s.编辑框_免打扰结束 = "6：30";
         },
         [](const SendLimits& l) { return l.quietEnd; }, 6 * 60 + 30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.problem);
        Settings settings;
        c.edit(settings);
        std::vector<std::string> problems;
        const SendLimits limits = SendLimits::from(settings, &problems);
        EXPECT_EQ(c.value(limits), c.expected);
        EXPECT_EQ(problems,
                  c.problem.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.problem});
    }
}

TEST(SendLimits, QuietHoursMayCrossMidnight)
{
    SendLimits limits;
    limits.quiet = true;
    limits.quietStart = 22 * 60;
    limits.quietEnd = 7 * 60;
    const struct {
        int minute;
        bool quiet;
        int left;
    } cases[] = {{21 * 60 + 59, false, 0}, {22 * 60, true, 540}, {0, true, 420},
                 {6 * 60 + 59, true, 1},   {7 * 60, false, 0},   {12 * 60, false, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.minute);
        EXPECT_EQ(limits.quietAt(c.minute), c.quiet);
        EXPECT_EQ(limits.minutesLeftInQuiet(c.minute), c.left);
    }
    limits.quietStart = 12 * 60;
    limits.quietEnd = 14 * 60;
    EXPECT_TRUE(limits.quietAt(13 * 60));
    EXPECT_FALSE(limits.quietAt(23 * 60));
    limits.quiet = false;
    EXPECT_FALSE(limits.quietAt(13 * 60));
}

// The records on virtual time, over a file in a temporary folder.
struct HealthWorld {
    HealthWorld() { health->setLimits(limits); }

    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> out;
        for (const LogRow& row : log.rows())
            out.insert(out.begin(), row.text);
        return out;
    }
    // As the program does at a restart: new records read from the file.
    void restart()
    {
        health = std::make_unique<SendHealth>(clock, log, nullptr, file);
        health->setLimits(limits);
        health->load();
    }
    const ChannelHealth& channel(GroupKind kind)
    {
        m_channels = health->channels();
        return m_channels.at(static_cast<std::size_t>(kind));
    }

    SimTime time{SimClock::fromLocal({2018, 1, 10, 8, 0, 0})};
    SimClock clock{time};
    ActivityLog log{clock};
    TempDir dir;
    std::filesystem::path file = dir.path() / "fsjl.qz";
    SendLimits limits;
    std::unique_ptr<SendHealth> health = std::make_unique<SendHealth>(clock, log, nullptr, file);

private:
    std::vector<ChannelHealth> m_channels;
};

// A sign of risk control rests the channel for the cool-down; when it comes back at once the
// rest is twice as long, and a delivery in between starts again from the set cool-down.
TEST(SendHealth, ARiskSignalRestsTheChannelAndOneThatComesBackAtOnceDoubles)
{
    HealthWorld w;
    const std::int64_t start = w.time.now();
    EXPECT_EQ(w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "发送超时，账号可能被风控"),
              SendHealth::Effect::ChannelPaused);
    EXPECT_EQ(w.channel(GroupKind::Qq).pausedUntilMs, start + 24 * kHour);
    EXPECT_EQ(w.logTexts().back(), "QQ号可能被风控，QQ群暂停发送到 08:00");
    EXPECT_EQ(w.health->statusText(), "QQ号可能被风控，QQ群暂停发送到 08:00");
    EXPECT_FALSE(w.health->channelPaused(GroupKind::WeChat));

    w.time.advance(24 * kHour);
    EXPECT_FALSE(w.health->channelPaused(GroupKind::Qq));
    EXPECT_EQ(w.logTexts().back(), "QQ群暂停结束，恢复发送");
    EXPECT_EQ(w.health->statusText(), "");
    w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "账号可能被风控");
    EXPECT_EQ(w.channel(GroupKind::Qq).pausedUntilMs, w.time.now() + 48 * kHour);

    // The resume control ends it now; the account is on trial again.
    w.health->resumeChannel(GroupKind::Qq);
    EXPECT_FALSE(w.health->channelPaused(GroupKind::Qq));
    EXPECT_EQ(w.logTexts().back(), "QQ群恢复发送（手动）");
    w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "账号可能被风控");
    EXPECT_EQ(w.channel(GroupKind::Qq).pausedUntilMs, w.time.now() + 96 * kHour);

    w.health->resumeChannel(GroupKind::Qq);
    w.health->delivered(GroupKind::Qq, "群A", "item1");
    w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "账号可能被风控");
    EXPECT_EQ(w.channel(GroupKind::Qq).pausedUntilMs, w.time.now() + 24 * kHour);
}

// N failures in a row: of one group, that group rests alone; across groups, or of a window that
// keeps refusing the focus, the channel rests. A delivery breaks the row.
TEST(SendHealth, FailuresInARowRestTheGroupOrTheChannel)
{
    using Effect = SendHealth::Effect;
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, Signal>> sends; // Signal::None: delivered
        Effect last;
    };
    const Case cases[] = {
        {"one group refuses",
         {{"A", Signal::Refused}, {"A", Signal::Refused}, {"A", Signal::TimedOut}},
         Effect::GroupPaused},
        {"groups refuse in turn",
         {{"A", Signal::Refused}, {"B", Signal::TimedOut}, {"A", Signal::Refused}},
         Effect::ChannelPaused},
        {"a delivery between",
         {{"A", Signal::Refused}, {"B", Signal::Refused}, {"C", Signal::None}, {"A", Signal::Refused}},
         Effect::None},
        {"a window refuses the focus",
         {{"A", Signal::NoFocus},
          {"B", Signal::None},
          {"A", Signal::NoFocus},
          {"B", Signal::None},
          {"A", Signal::NoFocus}},
         Effect::ChannelPaused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HealthWorld w;
        Effect effect = Effect::None;
        for (const auto& [group, signal] : c.sends) {
            if (signal == Signal::None)
                w.health->delivered(GroupKind::WeChat, group, "item");
            else
                effect = w.health->failed(GroupKind::WeChat, group, signal, "拒收");
        }
        EXPECT_EQ(effect, c.last);
        EXPECT_EQ(w.health->channelPaused(GroupKind::WeChat), c.last == Effect::ChannelPaused);
        const std::optional<std::string> held = w.health->holdFor(GroupKind::WeChat, "A", "other");
        EXPECT_EQ(held.has_value(), c.last == Effect::GroupPaused);
        EXPECT_FALSE(w.health->holdFor(GroupKind::WeChat, "B", "other").has_value());
    }
}

// Caps count per group and per channel on the local day, and the same product waits its period
// in each group; a held group is logged once, not at every look.
TEST(SendHealth, CapsHoldForTheDayAndTheSameProductForItsPeriod)
{
    HealthWorld w;
    w.limits.groupCap = 2;
    w.limits.channelCap = 3;
    w.health->setLimits(w.limits);
    w.time.advance(15 * kHour); // 23:00
    w.health->delivered(GroupKind::Qq, "A", "p1");
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p1"), "24 小时内已发过该商品");
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "B", "p1"), std::nullopt);
    w.health->delivered(GroupKind::Qq, "A", "p2");
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p3"), "今日已发 2 条，达到单群每日上限");
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p4"), "今日已发 2 条，达到单群每日上限");
    w.health->delivered(GroupKind::Qq, "B", "p3");
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "C", "p4"), "今日已发 3 条，达到单号每日上限");
    EXPECT_EQ(w.health->channelIdleUntil(GroupKind::Qq, {"A", "B", "C"}), w.time.now() + kHour);
    const std::vector<std::string> lines = w.logTexts();
    EXPECT_EQ(
        std::count(lines.begin(), lines.end(), "QQ群【A】今日已发 2 条，达到单群每日上限，今日不再发送"), 1);

    w.time.advance(kHour); // midnight: a new day
    EXPECT_EQ(w.health->channelIdleUntil(GroupKind::Qq, {"A", "B", "C"}), std::nullopt);
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p3"), std::nullopt);
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p1"), "24 小时内已发过该商品");
    w.time.advance(23 * kHour);
    EXPECT_EQ(w.health->holdFor(GroupKind::Qq, "A", "p1"), std::nullopt);
}

// A restart reads the records back: the day's counts, the pauses and the product times hold
// as before. A damaged file is logged and kept aside; what it held whole is still used.
TEST(SendHealth, TheRecordsOutliveARestart)
{
    HealthWorld w;
    w.limits.groupCap = 1;
    w.health->setLimits(w.limits);
    w.health->delivered(GroupKind::MobileTaobao, "淘\t群", "p1");
    w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "账号可能被风控");
    const std::int64_t until = w.channel(GroupKind::Qq).pausedUntilMs;
    w.health->owe({GroupKind::Qq, 7, 42, "E1 文案", {"群A", "群\tB"}, w.time.now()});

    w.restart();
    EXPECT_EQ(w.channel(GroupKind::Qq).pausedUntilMs, until);
    EXPECT_EQ(w.channel(GroupKind::MobileTaobao).sentToday, 1);
    EXPECT_TRUE(w.health->holdFor(GroupKind::MobileTaobao, "淘 群", "p2").has_value());
    const std::vector<GroupHealth> groups = w.health->groups();
    ASSERT_EQ(groups.size(), 2u);
    EXPECT_EQ(groups[0].lastOutcome, "拒收：账号可能被风控");
    EXPECT_EQ(groups[1].lastOutcome, "已送达");
    // What the resting channel owes waits for it; the entry is found again by its text.
    EXPECT_EQ(w.health->takeOwed(GroupKind::Qq), std::nullopt);
    w.health->resumeChannel(GroupKind::Qq);
    const std::optional<SendHealth::Owed> owed = w.health->takeOwed(GroupKind::Qq);
    ASSERT_TRUE(owed.has_value());
    EXPECT_EQ(owed->entry, 0u);
    EXPECT_EQ(owed->position, 42u);
    EXPECT_EQ(owed->groups, (std::vector<std::string>{"群A", "群 B"}));
    EXPECT_EQ(owed->text, "E1 文案");
    w.health->failed(GroupKind::Qq, "群A", Signal::Restricted, "账号可能被风控");

    const std::string whole = *FileUtil::readFile(w.file);
    std::ofstream(w.file, std::ios::binary) << whole << "group\t1\t半行";
    w.restart();
    EXPECT_THAT(w.logTexts(),
                Contains("发送记录文件 fsjl.qz 已损坏，已另存为 fsjl.qz.bad，其余记录照常使用"));
    EXPECT_TRUE(std::filesystem::exists(w.dir.path() / "fsjl.qz.bad"));
    EXPECT_GT(w.channel(GroupKind::Qq).pausedUntilMs, until);
    EXPECT_EQ(w.channel(GroupKind::MobileTaobao).sentToday, 1);

    // The next day the counts start again, the pause still stands.
    w.time.advance(23 * kHour);
    w.restart();
    EXPECT_EQ(w.channel(GroupKind::MobileTaobao).sentToday, 0);
    EXPECT_TRUE(w.health->channelPaused(GroupKind::Qq));
}

} // namespace
