#include "affiliate/AffiliateWorld.h"
#include "fakes/FakeAlliance.h"
#include "settings/FileUtil.h"
#include "settings/SealedLoginFile.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

class AllianceSessionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(alliance.start());
        world.services.allianceAdvertiserBase = alliance.baseUrl();
        world.services.alliancePublisherBase = alliance.baseUrl();
        world.services.allianceMediaBase = alliance.baseUrl();
        world.editSettings([](Settings& s) {
            s.编辑框_联盟账号 = "shop owner";
            s.编辑框_联盟密码 = "pass word";
            s.编辑框_打码账号 = "captcha";
            s.编辑框_打码密码 = "captcha-pass";
        });
    }

    // The login helper: answers through its mailbox as soon as it is started.
    void helperAnswersWith(std::string payload)
    {
        world.platform.mailbox.listen(
            std::string(AllianceSession::kMailboxName),
            [this](const std::string& bytes) { world.session().onLoginResult(TextUtil::gbkToUtf8(bytes)); });
        world.platform.processes.onStart([this, payload](const SimProcess&) {
            world.platform.mailbox.send(std::string(AllianceSession::kMailboxName),
                                        TextUtil::utf8ToGbk(payload));
        });
    }

    std::vector<SimProcess> helpers() const { return world.platform.processes.processes(); }

    FakeAlliance alliance;
    AffiliateWorld world;
};

TEST_F(AllianceSessionTest, LoginResultTakesCookieAndTokenEvenWithoutANick)
{
    AllianceSession& session = world.session();
    session.onLoginResult("yhm[]yhmcookies[cookie2=half]cookiestb_token[t1]tb_token");
    EXPECT_EQ(session.cookie(), "cookie2=half");
    EXPECT_EQ(session.token(), "t1");
    EXPECT_THAT(world.statuses(), ElementsAre("联盟账号：登录失败"));
    EXPECT_TRUE(world.windowCodes().empty()); // the window stays minimised for another try
    EXPECT_FALSE(std::filesystem::exists(world.paths.cookie()));

    session.onLoginResult(alliance.loginPayload());
    EXPECT_EQ(session.nick(), "联盟测试号");
    EXPECT_EQ(session.token(), "fake-token");
    EXPECT_THAT(world.statuses().back(), "联盟账号：联盟测试号");
    EXPECT_THAT(world.windowCodes(), ElementsAre(2));
    EXPECT_EQ(FileUtil::readFile(world.paths.cookie()), session.cookie());
    struct stat st {};
    ASSERT_EQ(stat(world.paths.cookie().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(AllianceSessionTest, StartLoginNeedsAccountAndPassword)
{
    world.editSettings([](Settings& s) { s.编辑框_联盟密码.clear(); });
    world.session().startLogin();
    const auto questions = world.platform.dialog.questions();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0].text, "请填写（alimama.com）账号或者密码！");
    EXPECT_EQ(questions[0].title, "提示：");
    EXPECT_TRUE(helpers().empty());
}

TEST_F(AllianceSessionTest, LauncherReplacesThisFoldersOldHelperAndHandsTheSecretsOnItsInput)
{
    struct Case {
        bool autoLogin;
        std::string firstWord;
    };
    for (const Case& c : {Case{true, "xuediao"}, Case{false, "xuediao-manual"}}) {
        SCOPED_TRACE(c.firstWord);
        AffiliateWorld world;
        world.editSettings([&](Settings& s) {
            s.选择框_自动登录 = c.autoLogin;
            s.编辑框_联盟账号 = "acc";
            s.编辑框_联盟密码 = "pw";
            s.编辑框_打码账号 = "cap";
        });
        const std::string program = (world.root / "RUdiz/RudozurAzeza").string();
        const int stale = world.platform.processes.addRunning(program);
        // Another program folder's helper logs another account in.
        const int otherFolders =
            world.platform.processes.addRunning("/home/other/xuediao/RUdiz/RudozurAzeza");
        world.session().startLogin();
        ASSERT_TRUE(world.pumpUntil([&] { return world.platform.processes.processes().size() == 3; }));

        const auto all = world.platform.processes.processes();
        EXPECT_EQ(all[0].pid, stale);
        EXPECT_FALSE(all[0].running);
        EXPECT_EQ(all[1].pid, otherFolders);
        EXPECT_TRUE(all[1].running);
        EXPECT_EQ(all[2].program, program);
        EXPECT_THAT(all[2].arguments, ElementsAre(c.firstWord));
        EXPECT_EQ(all[2].input, "acc\npw\ncap\n\n");
        EXPECT_EQ(FileUtil::readFile(world.paths.helpers() / "DL.qz"), "4242");
        EXPECT_EQ(world.windowCodes().front(), 1);
    }
}

// The watchdog's relaunch leaves a helper that still runs alone: a captcha or a text-message check
// may be under way in its window. An answer, even a failed one, ends the relaunches.
TEST_F(AllianceSessionTest, TheWatchdogKeepsARunningHelper)
{
    const auto now = [&] { return world.platform.runtime.clock().nowMillis(); };
    const std::int64_t start = now();
    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return now() >= start + 2 * AllianceSession::kWatchdogMs + 1; }));
    ASSERT_EQ(helpers().size(), 1u);
    EXPECT_TRUE(helpers()[0].running);
    EXPECT_THAT(world.windowCodes(), ElementsAre(1));

    world.session().onLoginResult("yhm[]yhmcookies[]cookiestb_token[]tb_token");
    world.platform.runtime.advance(AllianceSession::kWatchdogMs * 2);
    world.platform.runtime.ui().runPending();
    EXPECT_EQ(helpers().size(), 1u);
}

TEST_F(AllianceSessionTest, HelperThatCannotStartIsLoggedOnceAndTheWindowComesBack)
{
    world.platform.processes.failStartOf("RudozurAzeza");
    const std::string line = "联盟登录程序无法启动：" + (world.root / "RUdiz/RudozurAzeza").string();
    const auto failures = [&] {
        const auto texts = world.logTexts();
        return std::count(texts.begin(), texts.end(), line);
    };
    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return world.windowCodes().size() == 2; }));
    EXPECT_THAT(world.windowCodes(), ElementsAre(1, 2));
    EXPECT_EQ(failures(), 1);

    // No relaunch behind the user's back; the next click tries once more.
    world.platform.runtime.advance(AllianceSession::kWatchdogMs * 2);
    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return world.windowCodes().size() == 4; }));
    EXPECT_EQ(failures(), 2);
    EXPECT_TRUE(helpers().empty());
}

// A helper that ends without an answer (the user closed it, it gave up) brings the window back and
// says why; the watchdog starts another, which does not submit the saved password again until the
// password changes, and never minimises the window the user has back.
TEST_F(AllianceSessionTest, AHelperEndedWithoutAnAnswerIsLoggedAndItsPasswordNotSubmittedAgain)
{
    world.editSettings([](Settings& s) { s.选择框_自动登录 = true; });
    // Each helper ends once the launcher has seen it run for a while.
    world.platform.runtime.time().setWaitHook([this](const SimWait& w) {
        const auto all = helpers();
        if (w.ms == AllianceSession::kRelaunchCheckMs && !all.empty() && all.back().running &&
            w.at - all.back().startedAt >= 2 * AllianceSession::kRelaunchCheckMs) {
            world.platform.processes.exit(all.back().pid, 1, "xuediao-login: window closed\n");
        }
    });
    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return helpers().size() == 2; }));
    EXPECT_THAT(helpers()[0].arguments, ElementsAre("xuediao"));
    EXPECT_THAT(helpers()[1].arguments, ElementsAre("xuediao-manual"));
    EXPECT_THAT(world.windowCodes(), ElementsAre(1, 2));
    EXPECT_THAT(
        world.logTexts(),
        ElementsAre("联盟登录程序（RudozurAzeza）已退出（退出码 1）：xuediao-login: window closed",
                    "联盟登录没有完成，保存的密码不再自动提交，改了密码或再点击“联盟登录”后才会自动登录！",
                    "保存的联盟密码上次没有登录成功，这次不自动提交，请在登录窗口里登录！"));

    // A new password is tried again.
    world.editSettings([](Settings& s) { s.编辑框_联盟密码 = "new pass"; });
    ASSERT_TRUE(world.pumpUntil([&] { return helpers().size() == 3; }));
    world.platform.runtime.time().setWaitHook({});
    EXPECT_THAT(helpers()[2].arguments, ElementsAre("xuediao"));
    EXPECT_THAT(world.windowCodes(), ElementsAre(1, 2, 2));
}

// A helper told it was refused answers without a nick: the same password waits for the user.
TEST_F(AllianceSessionTest, ARefusedPasswordIsSubmittedAgainOnlyWhenTheUserAsks)
{
    world.editSettings([](Settings& s) { s.选择框_自动登录 = true; });
    AllianceSession& session = world.session();
    session.startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return helpers().size() == 1; }));
    session.onLoginResult("yhm[]yhmcookies[]cookiestb_token[]tb_token");
    EXPECT_EQ(world.logTexts().back(),
              "联盟登录失败，保存的密码不再自动提交，改了密码或再点击“联盟登录”后才会自动登录！");

    // A conversion finds the session gone: the new helper waits for the user to type.
    helperAnswersWith(alliance.loginPayload());
    world.platform.runtime.time().setWaitHook([](const SimWait& w) {
        if (w.ms == AllianceSession::kLoginPollMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    auto engine = std::async(std::launch::async, [&] {
        auto waiter = world.platform.runtime.createWaiter();
        return session.ensureLoggedIn("", *waiter);
    });
    ASSERT_TRUE(world.pumpUntil(
        [&] { return engine.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    world.platform.runtime.time().setWaitHook({});
    EXPECT_TRUE(engine.get());
    ASSERT_EQ(helpers().size(), 2u);
    EXPECT_THAT(helpers()[1].arguments, ElementsAre("xuediao-manual"));

    session.startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return helpers().size() == 3; }));
    EXPECT_THAT(helpers()[2].arguments, ElementsAre("xuediao"));
}

// One that ends at once (no start word, a broken configuration) would end at once again: the
// login stops with its reason, and the user's next click tries once more.
TEST_F(AllianceSessionTest, AHelperThatEndsAtOnceStopsTheLoginWithItsReason)
{
    world.platform.processes.onStart([this](const SimProcess& p) {
        world.platform.processes.exit(p.pid, 2, "xuediao-login: [login] alliance_page is not set\n");
    });
    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return world.windowCodes().size() == 2; }));
    EXPECT_THAT(world.logTexts(),
                ElementsAre("联盟登录程序（RudozurAzeza）一启动就退出了（退出码 2）：xuediao-login: [login] "
                            "alliance_page is not set，不再重新启动，请检查后再点击“联盟登录”！"));
    world.platform.runtime.advance(AllianceSession::kWatchdogMs * 2);
    world.platform.runtime.ui().runPending();
    EXPECT_EQ(helpers().size(), 1u);

    world.session().startLogin();
    ASSERT_TRUE(world.pumpUntil([&] { return world.windowCodes().size() == 4; }));
    EXPECT_EQ(helpers().size(), 2u);
}

TEST_F(AllianceSessionTest, KeepAliveAlternatesItsPingAndRefreshesTokenAndNick)
{
    AllianceSession& session = world.session();
    session.onLoginResult(alliance.loginPayload());
    alliance.setToken("fresh-token");
    const auto keepAliveDone = [&](std::size_t runs) {
        return [this, runs] {
            const auto s = world.statuses();
            return std::count(s.begin(), s.end(), "联盟账号：联盟测试号") == static_cast<long>(runs + 1);
        };
    };

    world.platform.runtime.advance(AllianceSession::kFirstKeepAliveMs);
    ASSERT_TRUE(world.pumpUntil(keepAliveDone(1)));
    EXPECT_EQ(alliance.fake().count("/common/auths.json"), 1u);
    EXPECT_EQ(alliance.fake().count("/"), 0u);
    EXPECT_EQ(session.token(), "fresh-token");
    EXPECT_EQ(alliance.fake().count("/common/getUnionPubContextInfo.json"), 0u);

    // Without the nick on the base-info page the context answer gives it.
    alliance.setNickOnBaseInfo(false);
    world.platform.runtime.advance(AllianceSession::kKeepAliveMs);
    ASSERT_TRUE(world.pumpUntil(keepAliveDone(2)));
    EXPECT_EQ(alliance.fake().count("/common/auths.json"), 1u);
    EXPECT_EQ(alliance.fake().count("/"), 1u);
    EXPECT_EQ(alliance.fake().count("/common/getUnionPubContextInfo.json"), 1u);
    EXPECT_EQ(session.pingToggle(), 0);
    const auto statuses = world.statuses();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "联盟状态：刷新联盟在线中··"), 2);
    for (const RecordedRequest& r : alliance.fake().requests()) {
        EXPECT_EQ(r.header("User-Agent"), AllianceSession::kUserAgent);
    }
}

TEST_F(AllianceSessionTest, KeepAliveThatFailsKeepsTheSession)
{
    AllianceSession& session = world.session();
    session.onLoginResult(alliance.loginPayload());
    alliance.fake().stop();
    world.platform.runtime.advance(AllianceSession::kFirstKeepAliveMs);
    ASSERT_TRUE(world.pumpUntil([&] { return world.statuses().back() == "联盟账号："; }));
    EXPECT_EQ(session.token(), "fake-token");
    EXPECT_EQ(session.nick(), "联盟测试号");
}

TEST_F(AllianceSessionTest, EnsureLoggedInGoesOnWhileTheAllianceKnowsTheSession)
{
    AllianceSession& session = world.session();
    session.onLoginResult(alliance.loginPayload());
    auto waiter = world.platform.runtime.createWaiter();
    EXPECT_TRUE(session.ensureLoggedIn("QQ日记-", *waiter));
    EXPECT_THAT(world.logTexts(),
                ElementsAre("QQ日记-淘宝联盟状态，检测中···", "QQ日记-淘宝联盟登录正常，继续任务！"));
    EXPECT_TRUE(helpers().empty());
    const RecordedRequest check = alliance.fake().requests().back();
    EXPECT_EQ(check.path, "/common/violationInfo.json");
    EXPECT_EQ(check.param("_tb_token_"), "fake-token");
}

TEST_F(AllianceSessionTest, EnsureLoggedInPausesUntilTheHelperAnswers)
{
    AllianceSession& session = world.session();
    session.onLoginResult("yhm[old]yhmcookies[cookie2=expired]cookiestb_token[x]tb_token");
    helperAnswersWith(alliance.loginPayload());
    // Slow the paused run's polling down to real time, so the UI thread gets to deliver.
    world.platform.runtime.time().setWaitHook([](const SimWait& w) {
        if (w.ms == AllianceSession::kLoginPollMs) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    auto engine = std::async(std::launch::async, [&] {
        auto waiter = world.platform.runtime.createWaiter();
        return session.ensureLoggedIn("", *waiter);
    });
    ASSERT_TRUE(world.pumpUntil(
        [&] { return engine.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    world.platform.runtime.time().setWaitHook({});
    EXPECT_TRUE(engine.get());
    EXPECT_FALSE(session.awaitingLogin());
    EXPECT_EQ(session.nick(), "联盟测试号");
    EXPECT_THAT(world.logTexts(), ElementsAre("淘宝联盟状态，检测中···",
                                              "淘宝联盟没有登录或已经掉线，任务暂停，登录后继续任务！",
                                              "淘宝联盟登录完成，继续任务！"));
    ASSERT_FALSE(helpers().empty());
}

// A conversion that finds the session gone while the user is logging in waits for that login.
TEST_F(AllianceSessionTest, EnsureLoggedInDuringALoginWaitsForTheRunningHelper)
{
    AllianceSession& session = world.session();
    // The launcher is held in its first wait until the conversion pauses; the answer comes at the
    // next launcher's wait after that, whichever launcher makes it.
    std::mutex mutex;
    std::condition_variable changed;
    bool launcherHeld = false;
    bool released = false;
    bool answered = false;
    const auto release = [&] {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    };
    world.platform.runtime.time().setWaitHook([&](const SimWait& w) {
        if (w.ms == AllianceSession::kLoginPollMs) {
            release();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (w.ms != AllianceSession::kRelaunchCheckMs) {
            return;
        }
        std::unique_lock lock(mutex);
        if (!launcherHeld) {
            launcherHeld = true;
            changed.notify_all();
            changed.wait(lock, [&] { return released; });
        } else if (released && !answered) {
            answered = true;
            world.platform.runtime.uiThread().post([&] { session.onLoginResult(alliance.loginPayload()); });
        }
    });
    struct Release {
        std::function<void()> fn;
        ~Release() { fn(); }
    } releaseAtEnd{release};

    session.startLogin();
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(20), [&] { return launcherHeld; }));
    }
    auto engine = std::async(std::launch::async, [&] {
        auto waiter = world.platform.runtime.createWaiter();
        return session.ensureLoggedIn("", *waiter);
    });
    ASSERT_TRUE(world.pumpUntil(
        [&] { return engine.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    world.platform.runtime.time().setWaitHook({});
    EXPECT_TRUE(engine.get());
    EXPECT_EQ(helpers().size(), 1u);
    EXPECT_TRUE(helpers().front().running);
    // The launcher may still be in the hook, which uses what this test holds.
    release();
    session.endRuns();
    EXPECT_TRUE(world.pumpUntil([&] { return session.idle(); }));
}

TEST_F(AllianceSessionTest, EnsureLoggedInReturnsAtOnceWhenItsRunIsStopped)
{
    AllianceSession& session = world.session();
    std::stop_source engineStop;
    // The helper never answers; the user stops the send engine during the pause.
    world.platform.runtime.time().setWaitHook([&](const SimWait& w) {
        if (w.ms == AllianceSession::kLoginPollMs) {
            engineStop.request_stop();
        }
    });
    auto engine = std::async(std::launch::async, [&] {
        auto waiter = world.platform.runtime.createWaiter(engineStop.get_token());
        return session.ensureLoggedIn("", *waiter);
    });
    ASSERT_EQ(engine.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    world.platform.runtime.time().setWaitHook({});
    EXPECT_FALSE(engine.get());
    EXPECT_TRUE(session.awaitingLogin());
    EXPECT_EQ(world.logTexts().back(), "淘宝联盟没有登录或已经掉线，任务暂停，登录后继续任务！");
}

// The alliance login outlives the program: kept sealed beside the cookie file, it is the next
// start's session, which converts without a login; once the alliance no longer knows it, it is
// not taken back again.
TEST_F(AllianceSessionTest, TheLoginOutlivesTheProgramUntilTheAllianceNoLongerKnowsIt)
{
    SealedLoginFile kept(world.paths.allianceLogin(), world.secrets, world.log, "联盟账号");
    const auto program = [&] {
        AllianceSession::Window window{[](int) {}, [] { return std::string("4242"); }};
        auto made = std::make_unique<AllianceSession>(
            world.services, world.paths, world.settings, world.platform.runtime, world.platform.processes,
            world.platform.dialog, world.log, world.statusLine, window);
        made->setLoginFile(&kept);
        return made;
    };
    EXPECT_FALSE(program()->restoreLogin()) << "nothing kept before a login";
    {
        auto first = program();
        first->onLoginResult(alliance.loginPayload());
    }
    const auto stored = FileUtil::readFile(world.paths.allianceLogin());
    ASSERT_TRUE(stored.has_value());
    EXPECT_THAT(*stored, Not(HasSubstr("fake-token")));

    auto next = program();
    ASSERT_TRUE(next->restoreLogin());
    EXPECT_EQ(next->nick(), "联盟测试号");
    EXPECT_EQ(next->token(), "fake-token");
    EXPECT_THAT(next->cookie(), HasSubstr("cookie2="));
    EXPECT_EQ(world.statuses().back(), "联盟账号：联盟测试号");
    auto waiter = world.platform.runtime.createWaiter();
    EXPECT_TRUE(next->ensureLoggedIn("", *waiter));
    EXPECT_TRUE(helpers().empty());

    // Logged in elsewhere: the check finds the session gone and starts a login, which the stop
    // of the conversion leaves to the user.
    alliance.setExpired(true);
    std::stop_source stop;
    world.platform.runtime.time().setWaitHook([&](const SimWait& w) {
        if (w.ms == AllianceSession::kSettleMs) {
            stop.request_stop();
        }
    });
    auto stopped = world.platform.runtime.createWaiter(stop.get_token());
    EXPECT_FALSE(next->ensureLoggedIn("", *stopped));
    world.platform.runtime.time().setWaitHook({});
    EXPECT_FALSE(std::filesystem::exists(world.paths.allianceLogin()));
    next->endRuns();
    EXPECT_TRUE(world.pumpUntil([&] { return next->idle(); }));
    EXPECT_FALSE(program()->restoreLogin());
}

// Run as a service nobody can fill in the helper's window: the lost session is said plainly, the
// work that needs it waits (here until its run is stopped), and no helper or window is started.
TEST_F(AllianceSessionTest, WithoutALoginHelperALostSessionPausesWithoutStartingOne)
{
    AllianceSession& session = world.session();
    session.withoutLoginHelper();
    session.onLoginResult("yhm[old]yhmcookies[cookie2=expired]cookiestb_token[x]tb_token");
    const std::size_t codesBefore = world.windowCodes().size();
    std::stop_source engineStop;
    std::atomic<int> polls{0};
    world.platform.runtime.time().setWaitHook([&](const SimWait& w) {
        if (w.ms == AllianceSession::kLoginPollMs && ++polls == 3) {
            engineStop.request_stop();
        }
    });
    auto engine = std::async(std::launch::async, [&] {
        auto waiter = world.platform.runtime.createWaiter(engineStop.get_token());
        return session.ensureLoggedIn("", *waiter);
    });
    ASSERT_EQ(engine.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    world.platform.runtime.time().setWaitHook({});
    EXPECT_FALSE(engine.get());
    EXPECT_GE(polls.load(), 3) << "the conversion pauses rather than failing";
    EXPECT_TRUE(session.awaitingLogin());
    EXPECT_THAT(world.logTexts(),
                ElementsAre("淘宝联盟状态，检测中···", std::string(AllianceSession::kLostWithoutWindow)));
    EXPECT_TRUE(helpers().empty());
    EXPECT_EQ(world.windowCodes().size(), codesBefore) << "the main window is neither minimised nor restored";
    EXPECT_TRUE(world.platform.dialog.questions().empty());
}

TEST_F(AllianceSessionTest, PositionsSkipThoseWithoutAPidAndFillTheLists)
{
    AllianceSession& session = world.session();
    EXPECT_FALSE(session.requireLogin());
    EXPECT_EQ(world.platform.dialog.questions().back().text, "请先登录联盟！");
    EXPECT_TRUE(session.listPromotionPositions().empty()); // the login page holds no positions

    session.onLoginResult(alliance.loginPayload());
    EXPECT_TRUE(session.requireLogin());
    const auto positions = session.listPromotionPositions();
    EXPECT_THAT(positions, ElementsAre(PromotionPosition{"QQ群推广", "mm_12_34_56"},
                                       PromotionPosition{"微信群推广", "mm_12_34_78"}));
    EXPECT_THAT(PositionLists::items(PositionLists::kChannelLists[0].prompt, positions),
                ElementsAre("请选择QQ群PID！", "QQ群推广(mm_12_34_56)", "微信群推广(mm_12_34_78)"));
}

TEST(ParsePid, SplitsMemberSiteAndAdzone)
{
    struct Case {
        std::string text;
        PidParts parts;
    };
    const Case cases[] = {
        {"mm_12_34_56", {"12", "34", "56"}},
        {"mm_1234567_89012345_678901234", {"1234567", "89012345", "678901234"}},
        // A list entry keeps its closing bracket unless the caller cut the pid out.
        {"QQ群(mm_12_34_56)", {"12", "34", "56)"}},
        {"no pid", {"", "", ""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AllianceSession::parsePid(c.text), c.parts) << c.text;
    }
}

} // namespace
