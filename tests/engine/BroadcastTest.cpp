#include "EngineWorld.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace {

TEST(BroadcastTest, TheMessageGoesAsWrittenToExactlyTitledWindowsOfEveryChannel)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openQqChat("群B 扩展"); // the engine posts here, the broadcast does not
    world.sim.desktop.openWeChatMain({"微1", "微2"});
    world.sim.desktop.openWeChatChat("微1");
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = s.选择框_手淘 = true;
        s.选择框_后台微信 = true;
        // A bottom text is set so that it would show if the broadcast appended it; the posts
        // expected below carry the bare message.
        s.编辑框_底部文字 = "底部";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
        s.超级列表框_微信群 = {EngineWorld::group("微1"), EngineWorld::group("微2")};
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
    });

    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    EXPECT_TRUE(world.broadcast.broadcastMessage("今晚八点开抢", *world.settings.snapshot(), *waiter));

    // Compares the whole journal, so any additional post or wait fails. 群B and 微2 leave no trace
    // except in the totals: "1/2" counts the configured groups, not the windows found. A pause
    // logged as 0 seconds still waits 1000 ms.
    EXPECT_EQ(world.journal.lines(), (std::vector<std::string>{
                                         "log:定时消息开始发布···",
                                         "log:定时发送消息-正在进行第 1/2 个QQ群发送，群名：群A",
                                         "QQ→群A:今晚八点开抢",
                                         "log:【群间隔】0 秒后发送下一个群！",
                                         "wait:1000",
                                         "log:定时发送消息-正在进行第 1/2 个微信群发送，群名：微1",
                                         "微信→微1/微1:今晚八点开抢",
                                         "log:【群间隔】0 秒后发送下一个群！",
                                         "wait:1000",
                                         "手淘文→g1:今晚八点开抢",
                                         "log:定时消息发布完成！",
                                     }));
    EXPECT_FALSE(world.flags.broadcasting());
    EXPECT_TRUE(world.reportUrls().empty());

    world.journal.clear();
    // configure() restores its defaults first, which switches WeChat and 手淘 off again and clears
    // the bottom text, so the engine posts only to QQ.
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
    });
    world.addEntry("E1");
    world.runEngineUntil([&] { return world.sent.value() == 1 && !world.flags.engineBusy(); });
    EXPECT_EQ(world.journal.starting("QQ→"),
              (std::vector<std::string>{"QQ→群A:E1·QQ群", "QQ→群B 扩展:E1·QQ群"}));
}

// Background posting needs the chat windows only, not the main window.
TEST(BroadcastTest, BackgroundWeChatPostsWithoutTheMainWindow)
{
    EngineWorld world;
    world.sim.desktop.openWeChatChat("微1");
    world.configure([](Settings& s) {
        s.选择框_微信 = s.选择框_后台微信 = true;
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
    });

    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    EXPECT_TRUE(world.broadcast.broadcastMessage("今晚八点开抢", *world.settings.snapshot(), *waiter));
    EXPECT_EQ(world.journal.starting("微信→"), std::vector<std::string>{"微信→微1/微1:今晚八点开抢"});
}

// Through the QQ bot each QQ group gets one send of the message as written, pictures included,
// by its own number or by its name; no window is used. A group the account is not in is left
// with a line, a refusal does not keep the message from the other groups.
TEST(BroadcastTest, ThroughTheBotEveryQqGroupGetsTheMessageByItsNumber)
{
    EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
    world.sim.desktop.openQqChat("群A");
    world.qqBot.setGroups(
        std::vector<QqBotChannel::Group>{{"1001", "群A"}, {"1002", "新名字"}, {"1003", "群B"}});
    world.qqBot.refuse("1003", "Timeout: NTEvent（retcode 1200）");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"),
                             {"2", "旧名字", "", "", "1002"},
                             EngineWorld::group("群X"),
                             EngineWorld::group("群B")};
    });
    const std::string message = "{img/p.jpgimg}\r\n今晚八点开抢";

    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    EXPECT_TRUE(world.broadcast.broadcastMessage(message, *world.settings.snapshot(), *waiter));

    EXPECT_EQ(world.journal.lines(), (std::vector<std::string>{
                                         "log:定时消息开始发布···",
                                         "log:定时发送消息-正在进行第 1/4 个QQ群发送，群名：群A",
                                         "QQ机器人→1001/群A:" + message,
                                         "log:【群间隔】0 秒后发送下一个群！",
                                         "wait:1000",
                                         "log:定时发送消息-正在进行第 2/4 个QQ群发送，群名：旧名字",
                                         "QQ机器人→1002/旧名字:" + message,
                                         "log:【群间隔】0 秒后发送下一个群！",
                                         "wait:1000",
                                         "log:QQ机器人不在群【群X】里，请在QQ里加入这个群或把它从列表删掉",
                                         "log:定时发送消息-正在进行第 4/4 个QQ群发送，群名：群B",
                                         "QQ机器人→1003/群B:" + message,
                                         "log:定时消息发布完成！",
                                     }));
    EXPECT_FALSE(world.flags.broadcasting());
}

// The bot chosen and none set up: the QQ groups are left with a line, not pasted into windows;
// the other channels still get the message.
TEST(BroadcastTest, ThroughTheBotWithoutABotNoWindowGetsTheMessage)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openWeChatMain({"微1"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = true;
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
    });

    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    EXPECT_TRUE(world.broadcast.broadcastMessage("今晚八点开抢", *world.settings.snapshot(), *waiter));

    EXPECT_TRUE(world.journal.starting("QQ→").empty());
    EXPECT_TRUE(world.journal.contains("log:" + std::string(Channel::QqBot::kNotConfigured)));
    EXPECT_EQ(world.journal.starting("微信→"), std::vector<std::string>{"微信→微信/微1:今晚八点开抢"});
}

TEST(BroadcastTest, OpenSendCloseAlsoPostsOnlyToExactlyTitledWindows)
{
    EngineWorld world;
    world.sim.shell.addQqGroupShortcut(FakeQq::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(FakeQq::kShortcutFolder, "群10"); // its title contains "群1"
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_打开发送关闭 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群1")};
    });

    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    EXPECT_TRUE(world.broadcast.broadcastMessage("通知", *world.settings.snapshot(), *waiter));

    // FakeQq looks for the group after each shortcut it opens, so the window of 群10 also comes up
    // while 群1 is wanted. The single post shows it was not used.
    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群1:通知"});
}

TEST(BroadcastTest, ABroadcastWaitsForTheEntryInHandAndTheEngineWaitsForTheBroadcast)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openQqChat("群B");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        // Equal bounds make the group pause exactly 10 seconds, which is how the hook below
        // recognises it; configure() leaves the entry pause at 0.
        s.编辑框_群之间等待1 = "10";
        s.编辑框_群之间等待2 = "10";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
    });
    world.addEntry("E1");
    world.addEntry("E2");

    // The broadcast begins while the engine pauses between the groups of E1.
    std::jthread broadcaster;
    std::atomic<bool> begun{false};
    std::atomic<bool> busyWhenBegun{false};
    const auto startBroadcast = [&](const SimWait& wait) {
        // Only the first ten-second wait gets past this line: exchange() returns the old value, so
        // later ones see true and return, whichever thread they come from.
        if (wait.ms != 10'000 || begun.exchange(true))
            return;
        busyWhenBegun = world.flags.engineBusy();
        broadcaster = std::jthread([&] {
            const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
            world.broadcast.broadcastMessage("定时消息", *world.settings.snapshot(), *waiter);
        });
        // Holds the engine inside its pause until the broadcast has raised its flag. Without this,
        // thread scheduling could let the engine finish E1 and take up E2 first.
        while (!world.flags.broadcasting())
            std::this_thread::yield();
    };

    // Two threads move the virtual clock here, so it runs far ahead: no limit on it.
    world.runEngineUntil([&] { return world.sent.value() == 2 && !world.flags.engineBusy(); }, startBroadcast,
                         std::numeric_limits<std::int64_t>::max());
    // runEngineUntil() joins only the engine, and the jthread's destructor would join after the
    // checks, so the broadcast is joined here.
    broadcaster.join();

    EXPECT_TRUE(busyWhenBegun);
    EXPECT_EQ(world.journal.starting("QQ→"),
              (std::vector<std::string>{"QQ→群A:E1·QQ群", "QQ→群B:E1·QQ群", "QQ→群A:定时消息",
                                        "QQ→群B:定时消息", "QQ→群A:E2·QQ群", "QQ→群B:E2·QQ群"}));
    // E1 was finished, its entry pause included, before the broadcast began to post.
    const std::vector<std::string> logs = world.logTexts();
    // The search returns the first match, which is the pause after E1 and not the one after E2. If
    // it were missing, end() would fail the comparison below.
    const auto entryPause = std::find(logs.begin(), logs.end(), "【发完间隔】0 秒后发送下一组数据！");
    const auto broadcastStart = std::find(logs.begin(), logs.end(), "定时消息开始发布···");
    EXPECT_LT(entryPause, broadcastStart);
    EXPECT_FALSE(world.flags.broadcasting());
}

} // namespace
