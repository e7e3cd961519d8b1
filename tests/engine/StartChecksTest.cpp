#include "EngineWorld.h"

#include "channels/QqBotChannel.h"
#include "channels/QqGroupChannel.h"
#include "engine/QqBotChannelAdapter.h"
#include "fakes/FakeOneBot.h"
#include "platform/sim/PictureCheck.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// One row of a check table. Both functions run on a world that already passes, first the settings
// edit and then the change to windows or logins, so the expected message can be traced to what the
// row changed.
struct Case {
    const char* what;
    std::function<void(Settings&)> edit;
    std::function<void(EngineWorld&)> world;
    const char* message; // nullptr: every check passes
};

void closeWindow(EngineWorld& world, const std::string& title, const std::string& windowClass)
{
    world.sim.desktop.close(
        QqGroupChannel::findGroupWindow(world.sim.desktop, title, windowClass).value_or(0));
    world.sim.runtime.advance(SimDesktop::kCloseMs); // the client takes its time
}

// QQ and WeChat ticked and ready: the QQ group's window and the WeChat main window are open.
void readyWorld(EngineWorld& world)
{
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openWeChatMain({"微1"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
        // Filled in although this channel is not ticked, so that a case which ticks it meets only
        // the problem it adds itself.
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
        // The engine table does not need this row; it is what lets the ready case of the plans
        // table pass.
        s.超级列表框_定时 = {{"08:30", "开始发送", "", "未执行"}};
    });
}

const auto noWorld = [](EngineWorld&) {};

TEST(StartChecksTest, TheEngineStartsOnlyWhenEveryCheckPassesAndNamesTheFirstThatFails)
{
    const Case cases[] = {
        {"ready", [](Settings&) {}, noWorld, nullptr},
        {"batch mode beside QQ", [](Settings& s) { s.选择框_微信一个商品几个群 = true; }, noWorld,
         "由于开启了 微信新发送模式！\r\n不支持QQ和手淘群发送商品！\r\n请到【群发】关闭QQ和手淘群！"},
        {"entry pause 10 - 5",
         [](Settings& s) {
             s.编辑框_发完后等待1 = "10";
             s.编辑框_发完后等待2 = std::to_string(5); // a literal here trips a false gcc 12 warning
         },
         noWorld, "【发完间隔】参数二必须要大于或等于参数一！"},
        {"group pause 10 - 5",
         [](Settings& s) {
             s.编辑框_群之间等待1 = "10";
             s.编辑框_群之间等待2 = std::to_string(5);
         },
         noWorld, "【群间隔】参数二必须要大于或等于参数一！"},
        {"custom domain missing", [](Settings& s) { s.单选框_微信短连接_自定义 = true; }, noWorld,
         "由于微信开启了自定义短网址，请设置自定义域名！"},
        {"custom domain of 4 characters",
         [](Settings& s) {
             s.单选框_微信短连接_自定义 = true;
             s.编辑框_自定义域名 = "a.cn";
         },
         noWorld, "由于微信开启了自定义短网址，请设置自定义域名！"},
        {"custom domain without a dot",
         [](Settings& s) {
             s.单选框_微信短连接_自定义 = true;
             s.编辑框_自定义域名 = "abcdef";
         },
         noWorld, "由于微信开启了自定义短网址，请设置自定义域名！"},
        {"custom domain of 5 characters",
         [](Settings& s) {
             s.单选框_微信短连接_自定义 = true;
             s.编辑框_自定义域名 = "ab.cn";
         },
         noWorld, nullptr},
        {"no alliance password", [](Settings& s) { s.编辑框_联盟密码.clear(); }, noWorld, "请登录联盟！"},
        {"no API session", [](Settings& s) { s.编辑框_ccess_token.clear(); }, noWorld,
         "请进行API授权【联盟-API授权登录】"},
        {"WeChat position not chosen", [](Settings& s) { s.组合框_pid微信群 = "请选择PID"; }, noWorld,
         "请设置微信PID！"},
        {"WeChat not running", [](Settings&) {},
         [](EngineWorld& w) { closeWindow(w, "微信", SimDesktop::kWeChatMainClass); },
         "对不起，没有找到微信主窗口，请登录微信并打开主窗口！"},
        // The Linux client's chat windows share the main window's class; a group's title may
        // hold the main window's.
        {"WeChat not running, a chat window titled with it open", [](Settings&) {},
         [](EngineWorld& w) {
             closeWindow(w, "微信", SimDesktop::kWeChatMainClass);
             w.sim.desktop.openWeChatChat("微信福利群");
         },
         "对不起，没有找到微信主窗口，请登录微信并打开主窗口！"},
        {"no WeChat group", [](Settings& s) { s.超级列表框_微信群.clear(); }, noWorld,
         "请添加要发送的微信群！"},
        {"background WeChat without the chat window", [](Settings& s) { s.选择框_后台微信 = true; }, noWorld,
         "【微信发送商品不占鼠标】已经开启！\r\n请把要发送的微信群全部拉出来！"},
        {"background WeChat with the chat window", [](Settings& s) { s.选择框_后台微信 = true; },
         [](EngineWorld& w) { w.sim.desktop.openWeChatChat("微1"); }, nullptr},
        // Background posting goes into the chat windows alone; the main window may be closed.
        {"background WeChat with the chat window, without the main window",
         [](Settings& s) { s.选择框_后台微信 = true; },
         [](EngineWorld& w) {
             closeWindow(w, "微信", SimDesktop::kWeChatMainClass);
             w.sim.desktop.openWeChatChat("微1");
         },
         nullptr},
        {"background WeChat without the main window, foreground input",
         [](Settings& s) { s.选择框_后台微信 = true; },
         [](EngineWorld& w) {
             w.classes.wechatInput = InputMode::Foreground;
             closeWindow(w, "微信", SimDesktop::kWeChatMainClass);
             w.sim.desktop.openWeChatChat("微1");
         },
         nullptr},
        // Sent events do not reach a window on another workspace; activating it brings it here.
        {"background WeChat with the chat window on another workspace",
         [](Settings& s) { s.选择框_后台微信 = true; },
         [](EngineWorld& w) {
             w.sim.desktop.hideByWindowManager(w.sim.desktop.openWeChatChat("微1"),
                                               WindowHidden::OtherWorkspace);
         },
         "【微信发送商品不占鼠标】已经开启！\r\n请把要发送的微信群全部拉出来！"},
        {"QQ window minimised", [](Settings&) {},
         [](EngineWorld& w) {
             w.sim.desktop.hideByWindowManager(
                 QqGroupChannel::findGroupWindow(w.sim.desktop, "群A", "QQ").value_or(0),
                 WindowHidden::Minimised);
         },
         nullptr},
        {"QQ window on another workspace", [](Settings&) {},
         [](EngineWorld& w) {
             w.sim.desktop.hideByWindowManager(
                 QqGroupChannel::findGroupWindow(w.sim.desktop, "群A", "QQ").value_or(0),
                 WindowHidden::OtherWorkspace);
         },
         "请把要发送的QQ群打开！"},
        {"QQ window on another workspace, foreground input", [](Settings&) {},
         [](EngineWorld& w) {
             w.classes.qqInput = InputMode::Foreground;
             w.sim.desktop.hideByWindowManager(
                 QqGroupChannel::findGroupWindow(w.sim.desktop, "群A", "QQ").value_or(0),
                 WindowHidden::OtherWorkspace);
         },
         nullptr},
        {"QQ position empty", [](Settings& s) { s.组合框_pidQQ群.clear(); }, noWorld, "请设置QQ群PID！"},
        {"no QQ group", [](Settings& s) { s.超级列表框_qq群.clear(); }, noWorld, "请添加要发送的QQ群！"},
        {"open-send-close without shortcuts", [](Settings& s) { s.选择框_打开发送关闭 = true; }, noWorld,
         "【打开-发送-关闭】功能已经开启！\r\n请把QQ群快捷方式放到指定文件夹！"},
        {"open-send-close with a shortcut and no window open",
         [](Settings& s) { s.选择框_打开发送关闭 = true; },
         [](EngineWorld& w) {
             w.sim.shell.addQqGroupShortcut(FakeQq::kShortcutFolder, "群A");
             closeWindow(w, "群A", SimDesktop::kQqClass);
         },
         nullptr},
        {"a QQ group not open", [](Settings& s) { s.超级列表框_qq群.push_back(EngineWorld::group("群Z")); },
         noWorld, "请把要发送的QQ群打开！"},
        {"merged QQ window", [](Settings&) {},
         [](EngineWorld& w) { w.sim.desktop.openQqMerged("群A等3个会话"); }, "请取消所有QQ合并窗口！！"},
        {"mobile Taobao logged out", [](Settings& s) { s.选择框_手淘 = true; },
         [](EngineWorld& w) { w.mobileTaobao.m_loggedIn = false; }, "请登录手淘群发单号！"},
        {"no mobile-Taobao group",
         [](Settings& s) {
             s.选择框_手淘 = true;
             s.超级列表框_手淘群.clear();
         },
         noWorld, "请获取要发送的手淘群！"},
        {"mobile-Taobao position not chosen",
         [](Settings& s) {
             s.选择框_手淘 = true;
             s.组合框_pid手淘群 = "选择";
         },
         noWorld, "请设置手淘群PID！"},
        {"no channel", [](Settings& s) { s.选择框_QQ = s.选择框_微信 = false; }, noWorld,
         "请选择发送【QQ群】或【微信群】或【手淘群】【群发-里面进行选择】！"},
        // Searching WeChat groups takes the real keyboard; QQ's input is sent to its windows.
        {"no real input for the WeChat search", [](Settings&) {},
         [](EngineWorld& w) { w.sim.desktop.setInputProblem(InputMode::Foreground, "没有XTEST"); },
         "桌面输入不可用：没有XTEST！"},
        {"no real input, all input sent to windows", [](Settings& s) { s.选择框_后台微信 = true; },
         [](EngineWorld& w) {
             w.sim.desktop.openWeChatChat("微1");
             w.sim.desktop.setInputProblem(InputMode::Foreground, "没有XTEST");
         },
         nullptr},
        {"an X error", [](Settings& s) { s.选择框_微信 = false; },
         [](EngineWorld& w) { w.sim.desktop.setInputProblem(InputMode::Background, "BadWindow"); },
         "桌面输入不可用：BadWindow！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld world;
        readyWorld(world);
        world.edit(c.edit);
        c.world(world);
        const std::optional<std::string> message = world.checks.forEngine(*world.settings.snapshot());
        EXPECT_EQ(message, c.message ? std::optional<std::string>(c.message) : std::nullopt);
    }
}

// Through the QQ bot no QQ window is looked at, by the start button or the plans' switch: after
// the other checks the bot is asked whether it answers, takes the token, has its account logged
// in and is in every listed group.
TEST(StartChecksTest, ThroughTheBotTheBotIsAskedInsteadOfTheWindows)
{
    constexpr const char* kToken = "bot-token";
    struct BotCase {
        const char* what;
        std::function<void(Settings&)> edit;
        std::function<void(FakeOneBot&, QqBotConfig&)> bot;
        bool configured; // a bot is set up in services.ini
        std::optional<std::string> message;
        bool prefix = false; // message is the start of the whole message
    };
    const auto asIs = [](FakeOneBot&, QqBotConfig&) {};
    const BotCase cases[] = {
        {"ready", [](Settings&) {}, asIs, true, std::nullopt},
        {"no bot set up", [](Settings&) {}, asIs, false, std::string(StartChecks::kNoBot)},
        {"QQ position empty", [](Settings& s) { s.组合框_pidQQ群.clear(); }, asIs, false, "请设置QQ群PID！"},
        {"no QQ group", [](Settings& s) { s.超级列表框_qq群.clear(); }, asIs, false, "请添加要发送的QQ群！"},
        {"the bot is down", [](Settings&) {}, [](FakeOneBot& b, QqBotConfig&) { b.stopApi(); }, true,
         "QQ机器人没有连接：", true},
        {"the token is refused", [](Settings&) {}, [](FakeOneBot&, QqBotConfig& c) { c.accessToken = "old"; },
         true, "QQ机器人拒绝了访问令牌：", true},
        {"a group the account left",
         [](Settings& s) {
             s.超级列表框_qq群.push_back({"2", "群Z", "", "", "1009"});
         },
         asIs, true, "QQ机器人不在群【群Z】（群号 1009）里，请在QQ里加入这个群或把它从列表删掉！"},
        // The window paste is checked as ever when chosen.
        {"window paste chosen",
         [](Settings& s) {
             s.单选框_窗口粘贴 = true;
             s.单选框_QQ机器人 = false;
         },
         asIs, true, "请把要发送的QQ群打开！"},
    };
    for (const bool plans : {false, true}) {
        for (const BotCase& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (plans ? " (plans)" : ""));
            EngineWorld world;
            // No QQ window is open, and a merged one would stop the window paste.
            world.sim.desktop.openQqMerged("群A等3个会话");
            world.configure([&](Settings& s) {
                s.选择框_QQ = true;
                s.单选框_窗口粘贴 = false;
                s.单选框_QQ机器人 = true;
                s.超级列表框_qq群 = {EngineWorld::group("群A"), {"2", "旧名字", "", "", "1002"}};
                s.超级列表框_定时 = {{"08:30", "开始发送", "", "未执行"}};
                c.edit(s);
            });
            FakeOneBot bot(kToken);
            bot.setGroups({{"1001", "群A"}, {"1002", "新名字"}});
            ASSERT_TRUE(bot.start());
            QqBotConfig config;
            config.apiUrl = bot.apiUrl();
            config.accessToken = kToken;
            c.bot(bot, config);
            QqBotChannel channel(config, world.log, world.sim.runtime.clock(), PictureCheck::decodes);
            QqBotChannelAdapter adapter(channel);
            const StartChecks checks(world.sim.desktop, world.classes, world.groups, world.qq,
                                     world.mobileTaobao, c.configured ? &adapter : nullptr);

            const Settings settings = *world.settings.snapshot();
            // The bot is asked only once the other checks passed (on the run's own thread).
            std::optional<std::string> message =
                plans ? checks.forPlans(settings) : checks.forEngine(settings);
            EXPECT_EQ(checks.asksTheBot(settings), c.configured && !settings.单选框_窗口粘贴);
            if (!message)
                message = checks.botProblem(settings, {});

            if (c.prefix) {
                ASSERT_TRUE(message);
                EXPECT_TRUE(message->starts_with(*c.message)) << *message;
            } else {
                EXPECT_EQ(message, c.message);
            }
            EXPECT_TRUE(bot.received().empty());
            EXPECT_TRUE(world.logTexts().empty());
        }
    }
}

// The bot is asked on the run's own thread, not the clicking one: the caption shows 停止发送
// meanwhile, and a bot that is not ready sets the engine idle again and shows why. A ready bot
// lets the run go on.
TEST(StartChecksTest, ThroughTheBotTheStartedRunAsksTheBotFirst)
{
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready" : "not in a group");
        EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
        world.qqBot.setGroups(std::vector<QqBotChannel::Group>{{"1001", "群A"}});
        world.configure([&](Settings& s) {
            s.选择框_QQ = true;
            s.单选框_窗口粘贴 = false;
            s.单选框_QQ机器人 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
            if (!ready)
                s.超级列表框_qq群.push_back(EngineWorld::group("群X"));
        });
        const EntryId id = world.addEntry("E1");
        std::mutex mutex;
        std::vector<SendEngine::RunState> states;
        std::atomic<int> changes{0};
        world.engine.addStateObserver([&](SendEngine::RunState state) {
            std::lock_guard lock(mutex);
            states.push_back(state);
            ++changes;
            changes.notify_all();
        });
        std::atomic<bool> posted{false};
        world.onWait([&](const SimWait&) {
            if (world.sent.value() == 1) {
                posted = true;
                posted.notify_all();
            }
        });

        world.engine.buttonClicked();
        if (ready) {
            posted.wait(false);
            world.engine.buttonClicked();
        }
        for (int seen = changes.load(); seen < 2; seen = changes.load())
            changes.wait(seen);
        world.engine.joinStopped();

        EXPECT_EQ(states, (std::vector<SendEngine::RunState>{SendEngine::RunState::Running,
                                                             SendEngine::RunState::Idle}));
        const std::vector<SimQuestion> questions = world.sim.dialog.questions();
        if (ready) {
            EXPECT_TRUE(questions.empty());
            EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
            // The health records name the account the bot is logged in with.
            const std::vector<ChannelHealth> channels = world.health.channels();
            const auto qq = std::find_if(channels.begin(), channels.end(),
                                         [](const ChannelHealth& c) { return c.channel == GroupKind::Qq; });
            ASSERT_NE(qq, channels.end());
            EXPECT_EQ(qq->account, "10086");
        } else {
            ASSERT_EQ(questions.size(), 1u);
            EXPECT_EQ(questions[0].text, "QQ机器人不在群【群X】里，请在QQ里加入这个群或把它从列表删掉");
            EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
            EXPECT_TRUE(world.journal.starting("QQ机器人→").empty());
        }
    }
}

// Ticking the plans' box with the bot chosen: the box shows ticked while the runner's thread asks
// the bot; a bot that is not ready switches the runner off, clears the box and shows why.
TEST(StartChecksTest, ThroughTheBotThePlansAskTheBotBeforeTheirFirstRound)
{
    for (const bool ready : {false, true}) {
        SCOPED_TRACE(ready ? "ready" : "no group list");
        EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
        if (!ready)
            world.qqBot.setGroups(std::nullopt);
        else
            world.qqBot.setGroups(std::vector<QqBotChannel::Group>{{"1001", "群A"}});
        world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.单选框_窗口粘贴 = false;
            s.单选框_QQ机器人 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
            s.超级列表框_定时 = {{"09:30", "开始发送", "", "未执行"}};
        });
        std::atomic<bool> round{false};
        world.onWait([&](const SimWait& wait) {
            if (wait.ms == PlanRunner::kRoundMs) {
                round = true;
                round.notify_all();
            }
        });

        EXPECT_TRUE(world.runner.boxClicked(true));
        if (ready) {
            round.wait(false);
            world.runner.boxClicked(false);
        } else {
            world.boxClears.wait(0);
        }
        world.runner.joinStopped();

        EXPECT_FALSE(world.runner.isOn());
        EXPECT_EQ(world.boxClears.load(), ready ? 0 : 1);
        EXPECT_EQ(world.journal.contains("log:" + std::string(PlanRunner::kSwitchedOn)), ready);
        const std::vector<SimQuestion> questions = world.sim.dialog.questions();
        EXPECT_EQ(questions.size(), ready ? 0u : 1u);
        if (!ready) {
            EXPECT_EQ(questions[0].text, "QQ机器人没有给出QQ群列表");
        }
    }
}

// The simulated desktop, counting its listings: on X11 each costs round trips for every window,
// on the UI thread.
class CountingDesktop : public Desktop {
public:
    explicit CountingDesktop(Desktop& inner) : m_inner(inner) {}

    std::vector<WindowInfo> windows() const override
    {
        ++listings;
        return m_inner.windows();
    }
    std::optional<WindowInfo> window(WindowId id) const override { return m_inner.window(id); }
    void move(WindowId id, Point topLeft) override { m_inner.move(id, topLeft); }
    void close(WindowId id) override { m_inner.close(id); }
    void activate(WindowId id) override { m_inner.activate(id); }
    bool hasFocus(WindowId id) const override { return m_inner.hasFocus(id); }
    std::optional<std::string> inputProblem(InputMode mode) const override
    {
        return m_inner.inputProblem(mode);
    }
    void backgroundClick(WindowId id, Point p) override { m_inner.backgroundClick(id, p); }
    void backgroundPaste(WindowId id) override { m_inner.backgroundPaste(id); }
    void backgroundEnter(WindowId id) override { m_inner.backgroundEnter(id); }
    void pasteAndClear(WindowId id) override { m_inner.pasteAndClear(id); }
    void backgroundKeys(WindowId id, const std::vector<Key>& chord) override
    {
        m_inner.backgroundKeys(id, chord);
    }
    void moveCursor(Point p) override { m_inner.moveCursor(p); }
    void foregroundClick(Point p) override { m_inner.foregroundClick(p); }
    void pressKeys(const std::vector<Key>& chord) override { m_inner.pressKeys(chord); }

    mutable int listings = 0;

private:
    Desktop& m_inner;
};

TEST(StartChecksTest, ListsTheWindowsOnceHoweverManyGroupsThereAre)
{
    EngineWorld world;
    readyWorld(world);
    std::vector<ListFile::Row> qqGroups, weChatGroups;
    for (int i = 1; i <= 5; ++i) {
        const std::string qq = "群" + std::to_string(i);
        const std::string weChat = "微" + std::to_string(i);
        world.sim.desktop.openQqChat(qq);
        world.sim.desktop.openWeChatChat(weChat);
        qqGroups.push_back(EngineWorld::group(qq));
        weChatGroups.push_back(EngineWorld::group(weChat));
    }
    world.edit([&](Settings& s) {
        s.选择框_后台微信 = true;
        s.超级列表框_qq群 = qqGroups;
        s.超级列表框_微信群 = weChatGroups;
    });
    CountingDesktop desktop(world.sim.desktop);
    const StartChecks checks(desktop, world.classes, world.groups, world.qq, world.mobileTaobao);

    EXPECT_EQ(checks.forEngine(*world.settings.snapshot()), std::nullopt);
    EXPECT_EQ(desktop.listings, 1);
    desktop.listings = 0;
    EXPECT_EQ(checks.forPlans(*world.settings.snapshot()), std::nullopt);
    EXPECT_EQ(desktop.listings, 1);
}

TEST(StartChecksTest, SwitchingThePlansOnHasItsOwnChecks)
{
    // Some conditions are shared with the engine's table but worded differently: the merged-window
    // message ends in one exclamation mark here and in two there, so the texts cannot be swapped.
    const Case cases[] = {
        {"ready", [](Settings&) {}, noWorld, nullptr},
        // The pauses and mobile Taobao are not looked at.
        {"not looked at",
         [](Settings& s) {
             s.编辑框_群之间等待1 = "10";
             s.选择框_手淘 = true;
         },
         [](EngineWorld& w) { w.mobileTaobao.m_loggedIn = false; }, nullptr},
        {"no alliance account", [](Settings& s) { s.编辑框_联盟账号.clear(); }, noWorld, "请登录联盟！"},
        {"background WeChat without the chat window", [](Settings& s) { s.选择框_后台微信 = true; }, noWorld,
         "【微信发送商品不占鼠标】已经开启！\r\n请把要发送的微信群拉出来！"},
        {"merged QQ window", [](Settings&) {},
         [](EngineWorld& w) { w.sim.desktop.openQqMerged("群A等3个会话"); }, "请取消所有QQ合并窗口！"},
        {"only mobile Taobao",
         [](Settings& s) {
             // Mobile Taobao alone does not count as a channel for the plans, so ticking it still
             // gives the message for no channel.
             s.选择框_QQ = s.选择框_微信 = false;
             s.选择框_手淘 = true;
         },
         noWorld, "请选择发送QQ或者QQ群【群发-里面进行选择】！"},
        {"no plan", [](Settings& s) { s.超级列表框_定时.clear(); }, noWorld,
         "对不起，没有定时任务【设置-定时计划】"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld world;
        readyWorld(world);
        world.edit(c.edit);
        c.world(world);
        const std::optional<std::string> message = world.checks.forPlans(*world.settings.snapshot());
        EXPECT_EQ(message, c.message ? std::optional<std::string>(c.message) : std::nullopt);
    }
}

// QQ groups posted through the bot: only the position and the list are the user's to set; no QQ
// window, shortcut or merged window matters, and no window is listed for them.
TEST(StartChecksTest, QqThroughTheBotNeedsNoWindows)
{
    const auto merged = [](EngineWorld& w) { w.sim.desktop.openQqMerged("群A等3个会话"); };
    const Case cases[] = {
        {"no QQ window, merged window open", [](Settings&) {}, merged, nullptr},
        {"open-send-close without shortcuts", [](Settings& s) { s.选择框_打开发送关闭 = true; }, noWorld,
         nullptr},
        {"position not chosen", [](Settings& s) { s.组合框_pidQQ群 = "请选择QQ群PID！"; }, noWorld,
         "请设置QQ群PID！"},
        {"no group", [](Settings& s) { s.超级列表框_qq群.clear(); }, noWorld, "请添加要发送的QQ群！"},
        {"window paste chosen", [](Settings& s) { s.单选框_QQ机器人 = false; }, noWorld,
         "请把要发送的QQ群打开！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
        world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.单选框_QQ机器人 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
        });
        world.edit(c.edit);
        c.world(world);
        const Settings settings = *world.settings.snapshot();
        EXPECT_EQ(world.engine.checks().forEngine(settings),
                  c.message ? std::optional<std::string>(c.message) : std::nullopt);
    }

    EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.单选框_QQ机器人 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    CountingDesktop desktop(world.sim.desktop);
    const StartChecks checks(desktop, world.classes, world.groups, world.qq, world.mobileTaobao,
                             &world.qqBot);
    EXPECT_EQ(checks.forEngine(*world.settings.snapshot()), std::nullopt);
    EXPECT_EQ(desktop.listings, 0);
}

// Without a desktop the QQ and WeChat ticks that need windows are already off: the plans run when
// the bot or mobile Taobao is left, and are refused when neither is.
TEST(StartChecksTest, PlansWithoutADesktopGoToTheBotOrMobileTaobao)
{
    const Case cases[] = {
        {"QQ through the bot", [](Settings&) {}, noWorld, nullptr},
        {"mobile Taobao only",
         [](Settings& s) {
             s.选择框_QQ = false;
             s.选择框_手淘 = true;
         },
         noWorld, nullptr},
        {"neither", [](Settings& s) { s.选择框_QQ = false; }, noWorld,
         StartChecks::kNoPlanChannelWithoutDesktop},
        {"bot's position not chosen", [](Settings& s) { s.组合框_pidQQ群.clear(); }, noWorld,
         "请设置QQ群PID！"},
        {"no alliance account", [](Settings& s) { s.编辑框_联盟账号.clear(); }, noWorld, "请登录联盟！"},
        {"no plan", [](Settings& s) { s.超级列表框_定时.clear(); }, noWorld,
         "对不起，没有定时任务【设置-定时计划】"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
        world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.单选框_QQ机器人 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
            s.超级列表框_定时 = {{"08:30", "发送消息", "早安", "未执行"}};
        });
        world.edit(c.edit);
        const std::optional<std::string> message =
            world.engine.checks().forPlansWithoutDesktop(*world.settings.snapshot());
        EXPECT_EQ(message, c.message ? std::optional<std::string>(c.message) : std::nullopt);
    }
}

TEST(StartChecksTest, AFailedStartShowsItsMessageAndStaysIdle)
{
    EngineWorld world;
    readyWorld(world);
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        // A lower end of 10 above an upper end of 5 is enough to refuse the start; everything else
        // in this world is ready.
        s.编辑框_群之间等待1 = "10";
        s.编辑框_群之间等待2 = std::to_string(5);
    });
    std::vector<SendEngine::RunState> states;
    // Registered before the click, so the empty list at the end proves that the state did not even
    // change briefly.
    world.engine.addStateObserver([&](SendEngine::RunState state) { states.push_back(state); });

    world.engine.buttonClicked();

    const std::vector<SimQuestion> questions = world.sim.dialog.questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "【群间隔】参数二必须要大于或等于参数一！");
    EXPECT_EQ(questions[0].title, "提示");
    EXPECT_FALSE(questions[0].withCancel);
    EXPECT_EQ(world.engine.state(), SendEngine::RunState::Idle);
    EXPECT_EQ(SendEngine::caption(world.engine.state()), "开始发送");
    EXPECT_TRUE(states.empty());
    EXPECT_TRUE(world.sim.runtime.time().waits().empty()); // no worker ran
}

TEST(StartChecksTest, TheButtonStartsAndStopsAndTheCaptionFollows)
{
    EngineWorld world;
    readyWorld(world);
    std::vector<std::string> captions;
    world.engine.addStateObserver(
        [&](SendEngine::RunState state) { captions.emplace_back(SendEngine::caption(state)); });
    // Set inside the wait hook and read by the test, hence atomic. The hook holds a reference to
    // this local, so the worker has to be finished before the test returns.
    std::atomic<bool> polled{false};
    world.onWait([&](const SimWait&) {
        polled = true;
        polled.notify_all();
    });

    world.engine.buttonClicked();
    EXPECT_EQ(world.engine.state(), SendEngine::RunState::Running);
    // Returns at once if the flag is already true, so a worker that polled before this line is not
    // missed. Clicking again without this could stop the run before it had waited at all.
    polled.wait(false); // the worker polls the empty pool
    world.engine.buttonClicked();
    // The recorded waits are read only after the worker has ended, so the last one is final.
    world.engine.joinStopped();

    EXPECT_EQ(captions, (std::vector<std::string>{"停止发送", "开始发送"}));
    EXPECT_TRUE(world.sim.dialog.questions().empty());
    // The second click ended the worker's wait early; it did not run to its full length.
    EXPECT_TRUE(world.sim.runtime.time().waits().back().stopped);
}

TEST(StartChecksTest, StartingInBatchModeRestartsThePassOverTheWeChatGroups)
{
    EngineWorld world;
    world.sim.desktop.openWeChatMain({"微1", "微2", "微3"});
    world.configure([](Settings& s) {
        s.选择框_微信 = true;
        s.选择框_微信一个商品几个群 = true;
        // One group per entry: after a single entry the cursor has moved from the first of the
        // three groups to 1.
        s.编辑框_微信一个商品几个群数 = "1";
        s.超级列表框_微信群 = {EngineWorld::group("微1"), EngineWorld::group("微2"),
                               EngineWorld::group("微3")};
    });
    world.addEntry("E1");
    // The sent count alone is not enough, as the engine may still be busy with the entry when it
    // rises; the cursor is read once both conditions hold.
    world.runEngineUntil([&] { return world.sent.value() == 1 && !world.flags.engineBusy(); });
    ASSERT_EQ(world.engine.wechatCursor(), 1);

    // The button's start resets it, even when a later check refuses the start.
    world.configure([](Settings& s) { s.选择框_QQ = true; });
    // Batch mode beside QQ is refused, yet the cursor goes from 1 back to 0, which shows that the
    // reset does not depend on the start succeeding.
    EXPECT_FALSE(world.engine.start());
    EXPECT_EQ(world.engine.wechatCursor(), 0);
}

} // namespace
