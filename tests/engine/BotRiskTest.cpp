#include "EngineWorld.h"

#include "channels/QqBotChannel.h"
#include "engine/QqBotChannelAdapter.h"
#include "fakes/FakeOneBot.h"
#include "platform/sim/PictureCheck.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

using ::testing::Contains;

namespace {

constexpr std::int64_t kHour = 3'600'000;
constexpr const char* kToken = "bot-token";

// The engine posting into QQ groups through the real bot channel, against the fake bot over
// loopback, next to the recording WeChat channel.
struct BotRiskWorld {
    BotRiskWorld()
    {
        EXPECT_TRUE(started);
        bot.setGroups({{"1001", "群1"}, {"1002", "群2"}, {"1003", "群3"}, {"1004", "群4"}});
        world.sim.desktop.openWeChatMain({"微A"});
        world.configure([](Settings& s) {
            s.选择框_QQ = s.选择框_微信 = true;
            s.单选框_窗口粘贴 = false;
            s.单选框_QQ机器人 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群1"), EngineWorld::group("群2"),
                                 EngineWorld::group("群3"), EngineWorld::group("群4")};
            s.超级列表框_微信群 = {EngineWorld::group("微A")};
            s.编辑框_同群同商品小时 = "48"; // longer than the rest: what QQ owes is still due after it
        });
    }

    QqBotConfig config() const
    {
        QqBotConfig c;
        c.apiUrl = bot.apiUrl();
        c.accessToken = kToken;
        return c;
    }
    // Which entries each group received, in order.
    std::map<std::string, std::vector<std::string>> received() const
    {
        std::map<std::string, std::vector<std::string>> out;
        for (const FakeOneBot::Received& r : bot.received())
            out[r.group].push_back(r.message.at(0).data.at("text").substr(0, 3));
        return out;
    }
    void runUntil(const std::function<bool()>& done, std::int64_t limitMs)
    {
        world.runUntil(engine, done, {}, limitMs);
    }
    bool allPosted() { return !world.pool.hasWaiting() && !world.flags.engineBusy(); }

    FakeOneBot bot{kToken};
    bool started = bot.start(); // before the channel takes its address
    EngineWorld world;
    QqBotChannel channel{config(), world.log, world.sim.runtime.clock(), PictureCheck::decodes};
    QqBotChannelAdapter adapter{channel};
    SendEngine engine{
        world.engineDeps({world.qq, world.wechat, world.mobileTaobao, &adapter}, &world.health)};
};

// The bot answers 1200 with its send time-out from the 20th message on, as NapCat does for a
// held-back account: QQ rests at that first sign and nothing more goes to the bot, WeChat goes
// on. Once the account has recovered and the cool-down is over, QQ gets what it owes (the entry
// its last group missed, those WeChat alone got) and then the entries that waited, each once.
TEST(BotRiskTest, TheFirstSignOfRiskControlRestsQqWhileWeChatGoesOnAndTheWaitingEntriesGoOutAfterwards)
{
    BotRiskWorld w;
    w.bot.setSendFaultFrom(FakeOneBot::SendFault::RiskControl, 20);
    for (const char* entry : {"E01", "E02", "E03", "E04", "E05", "E06", "E07", "E08"})
        w.world.addEntry(entry);

    w.runUntil([&] { return w.allPosted(); }, 2 * kHour);

    EXPECT_EQ(w.bot.sendCalls(), 20u);
    EXPECT_EQ(w.bot.received().size(), 19u);
    EXPECT_EQ(w.world.journal.starting("微信→").size(), 8u);
    const std::vector<std::string> log = w.world.logTexts();
    const auto pauseLines = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.starts_with("QQ号可能被风控，QQ群暂停发送到 08:");
    });
    EXPECT_EQ(pauseLines, 1);
    EXPECT_TRUE(w.world.statusLine.label(StatusLine::Label::Pause).text.starts_with("QQ号可能被风控"));
    const std::vector<GroupHealth> groups = w.world.health.groups();
    const auto group4 = std::find_if(groups.begin(), groups.end(), [](const GroupHealth& g) {
        return g.channel == GroupKind::Qq && g.group == "群4";
    });
    ASSERT_NE(group4, groups.end());
    EXPECT_EQ(group4->sentToday, 4);
    EXPECT_TRUE(group4->lastOutcome.starts_with("拒收：")) << group4->lastOutcome;

    // QQ alone now: the new entries wait in the pool until the rest is over.
    w.bot.setSendFault(FakeOneBot::SendFault::None);
    w.world.edit([](Settings& s) { s.选择框_微信 = false; });
    w.world.addEntry("E09");
    w.world.addEntry("E10");
    w.runUntil([&] { return w.allPosted(); }, 30 * kHour);

    EXPECT_GE(w.world.elapsed(), 24 * kHour);
    EXPECT_EQ(w.bot.sendCalls(), 20u + 1u + 3u * 4u + 2u * 4u);
    const std::map<std::string, std::vector<std::string>> received = w.received();
    for (const char* group : {"1001", "1002", "1003", "1004"}) {
        SCOPED_TRACE(group);
        std::vector<std::string> entries = received.at(group);
        std::sort(entries.begin(), entries.end());
        EXPECT_EQ(entries, (std::vector<std::string>{"E01", "E02", "E03", "E04", "E05", "E06", "E07", "E08",
                                                     "E09", "E10"}));
    }
    EXPECT_TRUE(w.world.journal.contains("log:QQ群暂停结束，恢复发送"));
    EXPECT_TRUE(w.world.journal.contains("log:正在补发QQ群（群4）···"));
}

} // namespace
