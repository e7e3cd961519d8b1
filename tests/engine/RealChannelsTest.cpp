#include "EngineWorld.h"
#include "TinyPicture.h"

#include "channels/QqGroupChannel.h"
#include "compose/MessageComposer.h"
#include "engine/ComposerMessageFilters.h"
#include "engine/QqBotChannelAdapter.h"
#include "engine/QqChannelAdapter.h"
#include "fakes/FakeOneBot.h"
#include "platform/sim/PictureCheck.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <utility>

namespace {

// The engine with the real QQ channel and message composer, posting into the simulated client.
struct RealQqWorld {
    explicit RealQqWorld(DesktopProfile desktop = {}) : profile(std::move(desktop)) {}

    void runUntilPosted(std::int64_t entries)
    {
        runUntil([&] { return world.sent.value() >= entries && !world.flags.engineBusy(); });
    }
    void runUntil(const std::function<bool()>& done,
                  const std::function<void(const SimWait&)>& breakpoint = {})
    {
        world.runUntil(engine, done, breakpoint);
    }

    // The channel looks for group shortcuts here, so tests must add theirs to this same folder.
    static constexpr const char* kFolder = "/sim/QQ群文件夹";

    EngineWorld world;
    DesktopProfile profile;
    QqGroupChannel qqChannel{world.sim.desktop,
                             world.sim.clipboard,
                             world.sim.shell,
                             world.sim.processes,
                             world.sim.dialog,
                             world.log,
                             {kFolder, "*.desktop", profile}};
    QqChannelAdapter qq{qqChannel};
    MessageComposer composer{world.sim.clipboard, world.sim.runtime.clock(), world.sim.runtime.random()};
    ComposerMessageFilters filters{composer};
    SendEngine engine{{world.sim.runtime,
                       world.settings,
                       world.groups,
                       world.pool,
                       world.flags,
                       world.log,
                       world.sent,
                       world.sim.dialog,
                       world.sim.desktop,
                       world.preparer,
                       {qq, world.wechat, world.mobileTaobao},
                       filters,
                       world.report,
                       world.classes}};
};

TEST(RealChannelsTest, TheQqClientReceivesPicturesTheFilteredTextAndADrawnBottomText)
{
    RealQqWorld w;
    const std::string picture = (w.world.root.path() / "a.png").string();
    // The temporary stream closes at the end of the statement, so the picture is complete on disk
    // before the engine runs.
    std::ofstream(picture, std::ios::binary) << tinyPng();
    w.world.sim.desktop.openQqChat("群A");
    w.world.sim.desktop.openQqChat("群B");
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.编辑框_底部文字 = "底一【分割】底二";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B", "", "群B的尾巴")};
        s.选择框_分群PID = true;
        s.选择框_Q群不发淘口令 = true;
    });
    // The bottom text has two choices split by 【分割】; the queued 2 makes the draw pick the second,
    // 底二.
    w.world.sim.runtime.simRandom().push(2);
    w.world.preparer.answer([picture](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        prepared.pictureMarkup = "{img" + picture + "img}";
        // Put on a line of its own so that the filter, switched on above, can drop it whole:
        // neither group's expected text contains it.
        prepared.text += "\r\n口令：￥AbC123￥";
        return prepared;
    });
    w.world.addEntry("E1");

    w.runUntilPosted(1);

    const std::vector<SimMessage> toA = w.world.sim.desktop.delivered("群A");
    ASSERT_EQ(toA.size(), 1u);
    EXPECT_EQ(toA[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(toA[0].text, "E1·QQ群\r\n底二");
    const std::vector<SimMessage> toB = w.world.sim.desktop.delivered("群B");
    ASSERT_EQ(toB.size(), 1u);
    // 群B has a tail of its own, which takes the place of the drawn bottom text.
    EXPECT_EQ(toB[0].text, "E1·QQ群\r\n群B的尾巴");
}

TEST(RealChannelsTest, OpenSendCloseOpensEachGroupFromItsShortcutAndClosesItAfterwards)
{
    // No chat window is opened beforehand, so a delivery shows that the group was opened through
    // its shortcut, and the empty window list at the end shows that it was closed again.
    RealQqWorld w;
    w.world.sim.shell.addQqGroupShortcut(RealQqWorld::kFolder, "群1");
    w.world.sim.shell.addQqGroupShortcut(RealQqWorld::kFolder, "群2");
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_打开发送关闭 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群1"), EngineWorld::group("群2")};
    });
    w.world.addEntry("E1");

    w.runUntilPosted(1);

    EXPECT_EQ(w.world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(w.world.sim.desktop.delivered("群2").size(), 1u);
    EXPECT_TRUE(w.world.sim.desktop.windows().empty());
    EXPECT_EQ(w.world.journal.starting("log:正在进行"),
              (std::vector<std::string>{"log:正在进行第 1/2 个QQ群发送，群名：群1",
                                        "log:正在进行第 2/2 个QQ群发送，群名：群2"}));
}

// The client takes longer to close a group's window than the next shortcut takes to open: the
// window is still listed then, and its group must not get the entry again.
TEST(RealChannelsTest, OpenSendClosePostsEachGroupOnceWhileItsWindowIsStillClosing)
{
    RealQqWorld w;
    w.world.sim.desktop.setCloseDelay(3000);
    for (const char* name : {"群1", "群2", "群3"})
        w.world.sim.shell.addQqGroupShortcut(RealQqWorld::kFolder, name);
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_打开发送关闭 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群1"), EngineWorld::group("群2"), EngineWorld::group("群3")};
    });
    w.world.addEntry("E1");
    w.world.addEntry("E2");

    w.runUntilPosted(2);

    for (const char* name : {"群1", "群2", "群3"}) {
        const std::vector<SimMessage> received = w.world.sim.desktop.delivered(name);
        ASSERT_EQ(received.size(), 2u) << name;
        EXPECT_EQ(received[0].text, "E1·QQ群") << name;
        EXPECT_EQ(received[1].text, "E2·QQ群") << name;
    }
    EXPECT_EQ(w.world.reportUrls().size(), 6u);
}

// A group the channel had to skip did not get the entry: no posting report, nothing counted, and
// an entry no group got waits again; once the fault is gone it goes out, once.
TEST(RealChannelsTest, AGroupTheChannelSkippedIsNeitherReportedNorCounted)
{
    struct Case {
        const char* name;
        InputMode input;
        std::function<void(RealQqWorld&, WindowId)> fault;
        std::function<void(RealQqWorld&, WindowId)> repair;
        std::string why;
    };
    const Case cases[] = {
        {"activation refused", InputMode::Foreground,
         [](RealQqWorld& w, WindowId window) { w.world.sim.desktop.refuseActivation(window); },
         [](RealQqWorld& w, WindowId window) { w.world.sim.desktop.refuseActivation(window, false); },
         "QQ群【群A】无法激活窗口，跳过该群"},
        {"clipboard held by another program", InputMode::Background,
         [](RealQqWorld& w, WindowId) { w.world.sim.clipboard.setLocked(true); },
         [](RealQqWorld& w, WindowId) { w.world.sim.clipboard.setLocked(false); },
         "QQ群【群A】写入剪贴板失败"},
        // Input sent in the background does not reach a window the window manager keeps out of sight.
        {"window moved to another workspace meanwhile", InputMode::Background,
         [](RealQqWorld& w, WindowId window) {
             w.world.sim.desktop.hideByWindowManager(window, WindowHidden::OtherWorkspace);
         },
         [](RealQqWorld& w, WindowId window) {
             w.world.sim.desktop.hideByWindowManager(window, WindowHidden::No);
         },
         "未找到QQ群窗口【群A】"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopProfile desktop;
        desktop.qqInput = c.input;
        RealQqWorld w(desktop);
        const WindowId window = w.world.sim.desktop.openQqChat("群A");
        w.world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
        });
        const EntryId id = w.world.addEntry("E1");
        c.fault(w, window);
        const std::string putBack = "log:没有发送到任何群（" + c.why + "），本条数据改回未发， 5 秒后重试！";

        w.runUntil([&] { return w.world.journal.contains(putBack); });

        EXPECT_TRUE(w.world.sim.desktop.delivered().empty());
        EXPECT_TRUE(w.world.reportUrls().empty());
        EXPECT_EQ(w.world.sent.value(), 0);
        EXPECT_EQ(w.world.pool.entry(id)->status, PoolEntry::kWaiting);

        c.repair(w, window);
        w.runUntilPosted(1);
        EXPECT_EQ(w.world.sim.desktop.delivered("群A").size(), 1u);
        EXPECT_EQ(w.world.reportUrls().size(), 1u);
        EXPECT_EQ(w.world.pool.entry(id)->status, PoolEntry::kSent);
    }
}

// A stop while the channel is on its way to the first paste leaves the entry nowhere: it waits
// again. From the paste on the group may hold it: the entry waits again too, but for the other
// groups only.
TEST(RealChannelsTest, AStopCountsAsPostedOnlyFromTheFirstPaste)
{
    struct Case {
        const char* name;
        std::int64_t stopAt; // the channel's wait that the stop cuts short
        std::string stopLine;
    };
    const Case cases[] = {
        {"before the paste", 200, std::string(SendEngine::kStoppedBeforeAnyGroup)},
        {"after the Enter keys", 500, "发送已停止，本条数据已发送到 1 个群，改回未发，下次只发其余的群！"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RealQqWorld w;
        w.world.sim.desktop.openQqChat("群A");
        w.world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
        });
        const EntryId id = w.world.addEntry("E1");
        bool stopped = false;

        w.runUntil([&] { return stopped; },
                   [&](const SimWait& wait) {
                       if (w.world.journal.contains("log:正在进行第 1/1 个QQ群发送，群名：群A") &&
                           wait.ms == c.stopAt)
                           stopped = true;
                   });

        EXPECT_EQ(w.world.pool.entry(id)->status, PoolEntry::kWaiting);
        EXPECT_TRUE(w.world.journal.contains("log:" + c.stopLine));
    }
}

// The engine with the real QQ bot channel, posting over HTTP to a fake bot.
struct RealBotWorld {
    static QqBotConfig botConfig(const FakeOneBot& bot)
    {
        QqBotConfig config;
        config.apiUrl = bot.apiUrl();
        config.accessToken = "bot-token";
        config.sendGapMs = 0;
        config.timeoutSeconds = 2;
        return config;
    }

    FakeOneBot bot{"bot-token"};
    bool started = bot.start();
    EngineWorld world;
    QqBotChannel channel{botConfig(bot), world.log, world.sim.runtime.clock(), PictureCheck::decodes};
    QqBotChannelAdapter adapter{channel};
    SendEngine engine{world.engineDeps({world.qq, world.wechat, world.mobileTaobao, &adapter}, nullptr)};
};

// A bot that stops answering halfway through the groups: the run goes on with the others, the
// groups it reached count. While it is down no group gets the next entry, which waits and goes
// out once the bot is back.
TEST(RealChannelsTest, ABotThatStopsAnsweringLosesNoEntry)
{
    RealBotWorld w;
    ASSERT_TRUE(w.started);
    w.bot.setGroups({{"1001", "群A"}, {"1002", "群B"}, {"1003", "群C"}});
    w.world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B"), EngineWorld::group("群C")};
    });
    const EntryId first = w.world.addEntry("E1");

    w.world.runUntil(
        w.engine, [&] { return w.world.sent.value() == 1 && !w.world.flags.engineBusy(); },
        [&](const SimWait&) {
            if (w.bot.received().size() == 1)
                w.bot.stopApi();
        });

    ASSERT_EQ(w.bot.received().size(), 1u);
    EXPECT_EQ(w.bot.received()[0].group, "1001");
    EXPECT_EQ(w.world.pool.entry(first)->status, PoolEntry::kSent);
    for (const char* group : {"群B（1002）", "群C（1003）"}) {
        bool logged = false;
        for (const std::string& line : w.world.logTexts())
            logged = logged || (line.starts_with("QQ机器人请求失败：7") &&
                                line.ends_with("，QQ群：" + std::string(group)));
        EXPECT_TRUE(logged) << group;
    }

    const EntryId second = w.world.addEntry("E2");
    const std::string waits =
        "log:没有发送到任何群（QQ机器人没有给出QQ群列表），本条数据改回未发， 5 秒后重试！";
    w.world.runUntil(w.engine, [&] { return w.world.journal.contains(waits); });
    EXPECT_EQ(w.world.pool.entry(second)->status, PoolEntry::kWaiting);

    ASSERT_TRUE(w.bot.restartApi());
    w.world.runUntil(w.engine, [&] { return w.world.sent.value() == 2 && !w.world.flags.engineBusy(); });
    std::vector<std::string> groups;
    for (const FakeOneBot::Received& received : w.bot.received())
        groups.push_back(received.group);
    EXPECT_EQ(groups, (std::vector<std::string>{"1001", "1001", "1002", "1003"}));
    EXPECT_EQ(w.world.pool.entry(second)->status, PoolEntry::kSent);
}

} // namespace
