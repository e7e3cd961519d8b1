#include "channels/MobileTaobaoChannel.h"
#include "channels/GroupList.h"
#include "compose/MessageComposer.h"
#include "fakes/FakeH5Gateway.h"
#include "log/ActivityLog.h"
#include "platform/sim/SimPlatform.h"
#include "platform/sim/SimTimer.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/SealedLoginFile.h"
#include "settings/SettingsFakes.h"
#include "settings/SettingsStore.h"
#include "web/FaultServers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <sys/stat.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kAppKey = "12574478";
constexpr const char* kStartWord = "xuediao";

// The channel on the simulated platform against the fake gateway, with a temporary program
// folder. The test's thread plays the UI thread. gatewayBase, when given, stands for the gateway's
// address instead of the fake's.
struct MobileWorld {
    explicit MobileWorld(const std::string& gatewayBase = {})
    {
        paths.createLayout();
        EXPECT_TRUE(gateway.start());
        gateway.addGroup("20190001", "好物分享群");
        gateway.addGroup("20190002", "宝妈省钱群");
        settings.update([](Settings& s) {
            s.选择框_手淘随机表情 = false;
            s.选择框_手淘不发淘口令 = false;
        });
        config.gatewayBase = gatewayBase.empty() ? gateway.baseUrl() : gatewayBase;
        config.appKey = kAppKey;
        config.consoleBase = gateway.baseUrl();
        config.helperProgram = paths.helpers() / "shoutaologin";
        config.startWord = kStartWord;
        config.handleFile = paths.helpers() / "STDL.qz";
        window = MobileTaobaoChannel::Window{[this](int code) {
                                                 std::lock_guard lock(mutex);
                                                 windowCodes.push_back(code);
                                             },
                                             [] { return std::string("90177"); },
                                             [this](const std::string& title) {
                                                 std::lock_guard lock(mutex);
                                                 titles.push_back(title);
                                             }};
        channel = makeChannel();
        channel->setLabelObserver([this](const std::string&) { ++labelChanges; });
    }

    // The channel as a start of the program makes it, keeping its login in the program folder.
    std::unique_ptr<MobileTaobaoChannel> makeChannel()
    {
        auto made = std::make_unique<MobileTaobaoChannel>(MobileTaobaoChannel::Deps{
            config, sim.runtime, sim.processes, sim.dialog, log, groups, settings, composer, window});
        made->setLoginFile(&loginFile);
        return made;
    }

    // Runs the UI thread's queue until done() holds; false after a few real seconds.
    bool pumpUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            sim.runtime.ui().runPending();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void logIn(const std::string& account = "卖家小店")
    {
        const int before = labelChanges;
        channel->onLoginResult("yhm[" + account + "]yhmcookies[" + gateway.loginCookies() + "]cookies");
        ASSERT_TRUE(pumpUntil([&] { return labelChanges > before; }));
    }

    std::vector<int> codes()
    {
        std::lock_guard lock(mutex);
        return windowCodes;
    }

    SimPlatform sim;
    TempDir dir;
    AppPaths paths{dir.path()};
    ActivityLog log{sim.runtime.clock()};
    FakeSecretBox secrets;
    SimTimer timers[3] = {SimTimer(sim.runtime.time()), SimTimer(sim.runtime.time()),
                          SimTimer(sim.runtime.time())};
    SettingsStore settings{paths.config(), secrets, log, {timers[0], timers[1], timers[2]}};
    GroupList groups{GroupKind::MobileTaobao};
    MessageComposer composer{sim.clipboard, sim.runtime.clock(), sim.runtime.random()};
    FakeH5Gateway gateway{kAppKey, "卖家小店"};
    SealedLoginFile loginFile{paths.mobileLogin(), secrets, log, "发单淘宝号"};
    MobileTaobaoConfig config;
    MobileTaobaoChannel::Window window;
    std::mutex mutex;
    std::vector<int> windowCodes;
    std::vector<std::string> titles;
    std::atomic<int> labelChanges{0};
    std::unique_ptr<MobileTaobaoChannel> channel;
};

// Expected values worked out apart from the program (Python's hashlib and a hand-written
// encoder over the same layout).
TEST(MobileTaobaoRequestTest, UrlAndSignatureOfATextWithQuoteBackslashAndChinese)
{
    const std::string token = "0123456789abcdef0123456789abcdef";
    const std::string data = MobileTaobaoChannel::textData("20190001", "抢\"券\\中");
    EXPECT_EQ(data, R"({"groupIds":"20190001","text":"%E6%8A%A2%22%E5%88%B8%5C%E4%B8%AD","type":"T"})");
    EXPECT_EQ(MobileTaobaoChannel::signedUrl("http://h5api.m.taobao.com", kAppKey,
                                             MobileTaobaoChannel::kSendMessage, "1514764800000", token, data),
              "http://h5api.m.taobao.com/h5/mtop.taobao.chatting.group.sendmessage/1.0/"
              "?jsv=2.3.26&appKey=12574478&t=1514764800000&sign=e8aec73348c5e0c80b01f41187946ea3"
              "&api=mtop.taobao.chatting.group.sendmessage&v=1.0&timeout=10050&type=jsonp&dataType=jsonp"
              "&callback=mtopjsonp8&data=%7B%22groupIds%22%3A%2220190001%22%2C%22text%22%3A%22%25E6%258A%25A2"
              "%2522%25E5%2588%25B8%255C%25E4%25B8%25AD%22%2C%22type%22%3A%22T%22%7D");

    // A quote or backslash in a picture address stays inside its JSON string.
    const std::string picture =
        MobileTaobaoChannel::pictureData("20190001", "http://img.example/a\"b\\c.jpg", "400", "400");
    EXPECT_EQ(
        picture,
        R"({"groupIds":"20190001","text":"http://img.example/a\"b\\c.jpg","width":400,"height":400,"type":"P"})");
    EXPECT_EQ(MobileTaobaoChannel::signature(token, "1514764800000", kAppKey, picture),
              "bdb361ce916a358e88e5b2478ecc69e1");
    // Without a token the signature is still made, over "&t&appKey&data" in UTF-8, the bytes the
    // URL carries.
    EXPECT_EQ(MobileTaobaoChannel::signature(
                  "", "1514764800000", kAppKey,
                  R"({"groupIds":"1","text":"http://图.jpg","width":400,"height":400,"type":"P"})"),
              "e57c29f2414d88e1e0532cf15a8129c4");
}

TEST(MobileTaobaoRequestTest, TokenIsTheH5CookieCutBeforeItsFirstUnderscore)
{
    const struct {
        const char* cookies;
        const char* token;
    } cases[] = {
        {"cookie2=s; _m_h5_tk=abc123_1514764800000; _m_h5_tk_enc=e", "abc123"},
        {"_m_h5_tk_enc=e; _m_h5_tk=whole", "whole"},
        {"x_m_h5_tk=other; _m_h5_tk=mine_1", "mine"},
        {"_m_h5_tk=a_b_c", "a"},
        {"cookie2=s", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MobileTaobaoChannel::tokenOf(c.cookies), c.token) << c.cookies;
}

TEST(MobileTaobaoChannelTest, PictureAndTextReachTheGroupAsTheGatewayReadsThem)
{
    MobileWorld w;
    w.logIn();
    const std::string url = "http://img.example/a\"b\\c.jpg";
    EXPECT_EQ(w.channel->sendImage("20190001", url, "400", "400"), "成功");
    EXPECT_EQ(w.channel->sendText("20190001", "抢\"券\\中\r\n第二行"), "成功");
    // The signature covers the address's characters as the gateway reads them.
    const std::string chinese = "http://img.example/主图/券.jpg";
    EXPECT_EQ(w.channel->sendImage("20190001", chinese, "400", "400"), "成功");

    const auto messages = w.gateway.messages("20190001");
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[2].text, chinese);
    EXPECT_EQ(messages[0].kind, "P");
    EXPECT_EQ(messages[0].text, url);
    EXPECT_EQ(messages[0].width, "400");
    EXPECT_EQ(messages[1].kind, "T");
    EXPECT_EQ(messages[1].text, "抢\"券\\中\r\n第二行");
    const RecordedRequest sent = w.gateway.fake().requests().back();
    EXPECT_EQ(sent.param("t"), std::to_string(w.sim.runtime.clock().nowMillis()));
    EXPECT_THAT(sent.header("Cookie"), HasSubstr("cookie2=h5-session-1"));

    // A group of another account is refused: that deal only, the session goes on.
    EXPECT_EQ(w.channel->sendText("999", "你好"), "失败");
    EXPECT_FALSE(w.channel->sessionLost());
}

TEST(MobileTaobaoChannelTest, TextOptionsApplyInTheirOrder)
{
    MobileWorld w;
    w.logIn();
    w.settings.update([](Settings& s) {
        s.选择框_手淘随机表情 = true;
        s.选择框_手淘不发淘口令 = true;
    });
    for (int draw : {1, 2, 3})
        w.sim.runtime.simRandom().push(draw);
    ASSERT_EQ(w.channel->sendText("20190002", "好价\r\n口令：￥AbC123￥\r\n快抢"), "成功");
    // Every line got its emoji before the token line went.
    EXPECT_THAT(w.gateway.messages("20190002"),
                ElementsAre(::testing::Field(&FakeH5Gateway::Message::text, "[微笑]好价\r\n[吐舌头]快抢")));
}

TEST(MobileTaobaoChannelTest, AStaleTokenIsRefusedAndTheCallMadeOnceMoreWithTheFreshOne)
{
    MobileWorld w;
    w.logIn();
    const std::string before = MobileTaobaoChannel::tokenOf(w.channel->session());
    w.gateway.expireTokens();
    const std::size_t calls = w.gateway.fake().count(FakeH5Gateway::kSendPath);
    EXPECT_EQ(w.channel->sendText("20190001", "第一条"), "成功");
    EXPECT_EQ(w.gateway.fake().count(FakeH5Gateway::kSendPath), calls + 2);
    const std::string after = MobileTaobaoChannel::tokenOf(w.channel->session());
    EXPECT_NE(after, before);
    EXPECT_EQ(after, w.gateway.issuedTokens().back());
    EXPECT_EQ(w.channel->sendText("20190001", "第二条"), "成功");
    EXPECT_THAT(w.gateway.messages("20190001"),
                ElementsAre(::testing::Field(&FakeH5Gateway::Message::text, "第一条"),
                            ::testing::Field(&FakeH5Gateway::Message::text, "第二条")));

    EXPECT_FALSE(w.channel->sessionLost());
}

// A session the gateway no longer takes is told apart from a refused deal: every later call
// would be refused too, until the account logs in again.
TEST(MobileTaobaoChannelTest, ALostSessionIsToldApartAndANewLoginEndsIt)
{
    MobileWorld w;
    w.logIn();
    w.gateway.endLoginSession(); // logged in elsewhere
    EXPECT_EQ(w.channel->sendImage("20190001", "http://img.example/1.jpg", "400", "400"), "登录失效");
    EXPECT_TRUE(w.channel->sessionLost());
    EXPECT_EQ(w.channel->sendText("20190001", "你好"), "登录失效");

    w.logIn();
    EXPECT_FALSE(w.channel->sessionLost());
    EXPECT_EQ(w.channel->sendText("20190001", "你好"), "成功");
}

// The sending account outlives the program: the login and the cookies the gateway renews are
// kept sealed in the program folder, and the next start sends with them without a login; a
// session the gateway refuses is not taken back by the start after.
TEST(MobileTaobaoChannelTest, TheLoginOutlivesTheProgramUntilTheGatewayRefusesIt)
{
    MobileWorld w;
    EXPECT_FALSE(w.makeChannel()->restoreLogin()) << "nothing kept before a login";
    w.logIn();
    const auto stored = FileUtil::readFile(w.paths.mobileLogin());
    ASSERT_TRUE(stored.has_value());
    EXPECT_THAT(*stored, ::testing::Not(HasSubstr("h5-session")));
    EXPECT_THAT(*stored, ::testing::Not(HasSubstr("卖家小店")));
    struct stat st {};
    ASSERT_EQ(stat(w.paths.mobileLogin().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);

    // The token turns over while sending: the kept login follows it.
    w.gateway.expireTokens();
    ASSERT_EQ(w.channel->sendText("20190001", "第一条"), "成功");
    const std::string renewed = w.channel->session();
    w.channel.reset();

    auto next = w.makeChannel();
    ASSERT_TRUE(next->restoreLogin());
    EXPECT_EQ(next->label(), "发单淘宝号：卖家小店");
    EXPECT_TRUE(next->loggedIn());
    EXPECT_EQ(next->session(), renewed);
    EXPECT_EQ(next->keepAliveTimer().period(), MobileTaobaoChannel::kFirstKeepAliveMs);
    const std::size_t calls = w.gateway.fake().count(FakeH5Gateway::kSendPath);
    EXPECT_EQ(next->sendText("20190001", "第二条"), "成功");
    EXPECT_EQ(w.gateway.fake().count(FakeH5Gateway::kSendPath), calls + 1) << "the kept token was stale";

    w.gateway.endLoginSession();
    EXPECT_EQ(next->sendText("20190001", "第三条"), "登录失效");
    EXPECT_FALSE(std::filesystem::exists(w.paths.mobileLogin()));
    next.reset();
    auto after = w.makeChannel();
    EXPECT_FALSE(after->restoreLogin());
    EXPECT_EQ(after->label(), "发单淘宝号：未登录");
}

// A kept login that cannot be opened is no login, said once in the log, and the file stays for
// the user to look at until the next login replaces it; a login kept in the clear is not taken.
TEST(MobileTaobaoChannelTest, AKeptLoginThatCannotBeOpenedIsNoLogin)
{
    struct Case {
        const char* name;
        std::string bytes; // "" : the kept file itself, opened with another key
    };
    const std::vector<Case> cases = {
        {"torn", "xdsealed:n3:8a9b"},
        {"garbage", std::string("\x00\xff\x10", 3)},
        {"in the clear", "yhm[卖家小店]yhmcookies[cookie2=h5-session-1; _m_h5_tk=a_1]cookies"},
        {"another key", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MobileWorld w;
        w.logIn();
        if (c.bytes.empty()) {
            w.secrets.failOpen = true;
        } else {
            ASSERT_TRUE(FileUtil::writeFileAtomic(w.paths.mobileLogin(), c.bytes));
        }
        const auto kept = FileUtil::readFile(w.paths.mobileLogin());
        w.channel.reset();
        auto next = w.makeChannel();
        EXPECT_FALSE(next->restoreLogin());
        EXPECT_EQ(next->label(), "发单淘宝号：未登录");
        EXPECT_EQ(next->session(), "");
        EXPECT_EQ(FileUtil::readFile(w.paths.mobileLogin()), kept);
        int lines = 0;
        for (const LogRow& row : w.log.rows()) {
            lines += row.text.find("保存的发单淘宝号登录") != std::string::npos ? 1 : 0;
        }
        EXPECT_EQ(lines, 1);
    }
}

// An account the gateway holds back, or asks to verify itself, is no lost login: the answer says
// so, and a new login is not what it needs.
TEST(MobileTaobaoChannelTest, AHeldBackAccountIsToldApartFromALostSession)
{
    for (const std::string ret :
         {"RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试", "FAIL_SYS_USER_VALIDATE::请先完成验证"}) {
        SCOPED_TRACE(ret);
        MobileWorld w;
        w.logIn();
        w.gateway.restrictSends(ret, 2);
        EXPECT_EQ(w.channel->sendText("20190001", "第一条"), "成功");
        const std::string answer = w.channel->sendImage("20190001", "http://img.example/1.jpg", "400", "400");
        EXPECT_TRUE(answer.starts_with(MobileTaobaoChannel::kRestricted)) << answer;
        EXPECT_FALSE(w.channel->sessionLost());
        EXPECT_EQ(w.gateway.messages("20190001").size(), 1u);
    }
}

// A keep-alive under way when the user logs in again answers for the old login: its cookies must
// not replace the new login's token.
TEST(MobileTaobaoChannelTest, AnAnswerOfTheSessionANewLoginReplacedIsNotMerged)
{
    MobileWorld w;
    w.logIn();
    // The keep-alive's token has gone stale, so its answer brings a fresh pair for the old login.
    w.gateway.expireTokens();
    w.gateway.holdNext(FakeH5Gateway::kUserPath);
    w.sim.runtime.advance(MobileTaobaoChannel::kFirstKeepAliveMs);
    ASSERT_TRUE(w.pumpUntil([&] { return w.gateway.holding(); }));
    const std::string stale = w.gateway.issuedTokens().back();

    w.gateway.endLoginSession();
    w.logIn("新店");
    const std::string fresh = w.gateway.issuedTokens().back();
    ASSERT_NE(fresh, stale);
    ASSERT_EQ(MobileTaobaoChannel::tokenOf(w.channel->session()), fresh);
    w.gateway.release();
    ASSERT_TRUE(w.pumpUntil([&] {
        std::lock_guard lock(w.mutex);
        return !w.titles.empty();
    }));

    const std::string session = w.channel->session();
    EXPECT_EQ(MobileTaobaoChannel::tokenOf(session), fresh);
    EXPECT_THAT(session, HasSubstr("cookie2=h5-session-2"));
    EXPECT_EQ(w.gateway.issuedTokens().back(), fresh) << "the new login's token was refused";
    const std::size_t calls = w.gateway.fake().count(FakeH5Gateway::kSendPath);
    EXPECT_EQ(w.channel->sendText("20190001", "新登录"), "成功");
    EXPECT_EQ(w.gateway.fake().count(FakeH5Gateway::kSendPath), calls + 1);
}

// A keep-alive that was under way when the user logged in again belongs to the old login: when
// it ends it leaves the new login's timer alone, so the new session's first keep-alive still
// comes 10 seconds after its login, not 3 minutes.
TEST(MobileTaobaoChannelTest, AKeepAliveOfTheReplacedLoginLeavesTheNewLoginsTimer)
{
    MobileWorld w;
    w.logIn();
    w.gateway.holdNext(FakeH5Gateway::kUserPath);
    w.sim.runtime.advance(MobileTaobaoChannel::kFirstKeepAliveMs);
    ASSERT_TRUE(w.pumpUntil([&] { return w.gateway.holding(); }));

    w.logIn("新店");
    ASSERT_EQ(w.channel->keepAliveTimer().period(), MobileTaobaoChannel::kFirstKeepAliveMs);
    w.gateway.release();
    ASSERT_TRUE(w.pumpUntil([&] {
        std::lock_guard lock(w.mutex);
        return !w.titles.empty();
    }));
    ASSERT_EQ(w.channel->keepAliveTimer().period(), MobileTaobaoChannel::kFirstKeepAliveMs);

    // The new login's keep-alive comes when its timer says, and then sets the long one.
    const std::size_t keptAlive = w.gateway.fake().count(FakeH5Gateway::kConsolePath);
    w.sim.runtime.advance(MobileTaobaoChannel::kFirstKeepAliveMs);
    ASSERT_TRUE(w.pumpUntil([&] {
        std::lock_guard lock(w.mutex);
        return w.titles.size() == 2;
    }));
    EXPECT_EQ(w.gateway.fake().count(FakeH5Gateway::kConsolePath), keptAlive + 1);
    EXPECT_EQ(w.channel->keepAliveTimer().period(), MobileTaobaoChannel::kKeepAliveMs);
}

TEST(MobileTaobaoChannelTest, LoginStartsTheHelperAndItsAnswerSetsTheLabel)
{
    MobileWorld w;
    // This folder's old helper goes; another program folder's (another account's) stays.
    w.sim.processes.addRunning((w.paths.helpers() / "shoutaologin").string());
    w.sim.processes.addRunning("/home/other/xuediao/RUdiz/shoutaologin");
    w.channel->login();
    EXPECT_EQ(FileUtil::readFile(w.paths.helpers() / "STDL.qz"), "90177");
    const auto processes = w.sim.processes.processes();
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_FALSE(processes[0].running);
    EXPECT_TRUE(processes[1].running);
    EXPECT_EQ(processes[2].program, (w.paths.helpers() / "shoutaologin").string());
    EXPECT_EQ(processes[2].arguments, std::vector<std::string>{kStartWord});
    EXPECT_EQ(w.codes(), std::vector<int>{1});

    // Without an account name the login failed, whatever the cookies.
    w.logIn("");
    EXPECT_EQ(w.channel->label(), "发单淘宝号：登录失败");
    EXPECT_EQ(w.channel->keepAliveTimer().period(), 0);
    EXPECT_EQ(w.codes(), std::vector<int>{1});

    w.logIn("卖家小店");
    EXPECT_EQ(w.channel->label(), "发单淘宝号：卖家小店");
    EXPECT_THAT(w.channel->session(), HasSubstr("_m_h5_tk="));
    EXPECT_EQ(w.channel->keepAliveTimer().period(), MobileTaobaoChannel::kFirstKeepAliveMs);
    EXPECT_EQ(w.codes(), (std::vector<int>{1, 2}));
    // The token came from an unsigned call that carries no data.
    const RecordedRequest first = w.gateway.fake().requests().front();
    EXPECT_EQ(first.path, FakeH5Gateway::kUserPath);
    EXPECT_EQ(first.target.substr(first.target.find('?')),
              "?jsv=2.3.26&appKey=12574478&t=" + std::to_string(w.sim.runtime.clock().nowMillis()));
}

// A helper that gives up (a broken configuration, no start word) brings the window back and
// says why; one that answered and ended, or one replaced by a new login, does not.
TEST(MobileTaobaoChannelTest, AHelperThatGivesUpBringsTheWindowBackAndIsLogged)
{
    MobileWorld w;
    w.channel->login();
    const int replaced = w.sim.processes.processes().back().pid;
    w.channel->login();
    EXPECT_FALSE(w.sim.processes.processes().front().running);
    const int helper = w.sim.processes.processes().back().pid;
    ASSERT_NE(helper, replaced);
    w.sim.processes.exit(helper, 2, "xuediao-login: [login] mobile_page is not set\n");
    ASSERT_TRUE(w.pumpUntil([&] { return w.codes().size() == 3; }));
    EXPECT_EQ(w.codes(), (std::vector<int>{1, 1, 2}));
    ASSERT_EQ(w.log.rows().size(), 1u);
    EXPECT_EQ(w.log.rows().front().text,
              "手淘群：手淘登录助手已退出（退出码 2）：xuediao-login: [login] mobile_page is not set");

    w.channel->login();
    w.sim.processes.exit(w.sim.processes.processes().back().pid, 0);
    w.sim.runtime.ui().runPending();
    EXPECT_EQ(w.codes(), (std::vector<int>{1, 1, 2, 1}));
    EXPECT_EQ(w.log.rows().size(), 1u);
}

TEST(MobileTaobaoChannelTest, LoginWithoutTheH5TokenFails)
{
    MobileWorld w;
    w.gateway.fake().stop();
    w.logIn("卖家小店");
    EXPECT_EQ(w.channel->label(), "发单淘宝号：登录失败");
    EXPECT_TRUE(w.channel->loggedIn()); // only "未登录" keeps the engine from starting
}

// A gateway that hangs, resets, answers garbage or a huge body, redirects in a loop or shows an
// untrusted certificate: the login, a message and the group listing each end as a failure, the
// message's as no answer (not a refusal: the gateway may answer later) once its request has timed
// out at the latest, so the engine goes on to the next group.
TEST(MobileTaobaoChannelTest, EveryNetworkFaultOfTheGatewayEndsAsAFailure)
{
    const FaultServers faults;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        MobileWorld w(fault.url.substr(0, fault.url.size() - 1));
        w.logIn("卖家小店");
        EXPECT_EQ(w.channel->label(), "发单淘宝号：登录失败");
        EXPECT_EQ(w.channel->sendText("20190001", "你好"), "无应答");
        EXPECT_FALSE(w.channel->sessionLost());
        w.channel->listGroups();
        EXPECT_EQ(w.sim.dialog.questions().back().text, "获取手淘群失败！");
        EXPECT_EQ(w.groups.size(), 0u);
    }
}

TEST(MobileTaobaoChannelTest, KeepAliveCallsTheGatewayThenTheConsoleAndSetsTheTitle)
{
    MobileWorld w;
    w.logIn();
    w.gateway.fake().clearRequests();
    // A round ends with the window's title.
    const auto round = [&](int afterMs, std::size_t rounds) {
        w.sim.runtime.advance(afterMs);
        ASSERT_TRUE(w.pumpUntil([&] {
            std::lock_guard lock(w.mutex);
            return w.titles.size() == rounds;
        }));
        EXPECT_EQ(w.gateway.fake().requests().size(), 2 * rounds);
        EXPECT_EQ(w.channel->keepAliveTimer().period(), MobileTaobaoChannel::kKeepAliveMs);
    };
    const std::int64_t start = w.sim.runtime.clock().nowMillis();
    round(MobileTaobaoChannel::kFirstKeepAliveMs, 1);
    const auto requests = w.gateway.fake().requests();
    EXPECT_EQ(requests[0].path, FakeH5Gateway::kUserPath);
    EXPECT_EQ(requests[0].param("api"), "mtop.user.getUserSimple");
    EXPECT_EQ(requests[0].param("callback"), "mtopjsonp9");
    EXPECT_THAT(requests[0].target, ::testing::EndsWith("&data=%7B%22isSec%22%3A0%7D"));
    EXPECT_EQ(requests[0].param("t"), std::to_string(start + MobileTaobaoChannel::kFirstKeepAliveMs));
    EXPECT_EQ(requests[1].target, "/console/old/onlineUser.do?callback=agsvn3993394205316950");
    EXPECT_THAT(requests[1].header("Cookie"), HasSubstr("cookie2=h5-session-1"));
    // The console answered three virtual seconds later.
    EXPECT_EQ(w.sim.runtime.clock().nowMillis(), start + MobileTaobaoChannel::kFirstKeepAliveMs + 3000);
    {
        std::lock_guard lock(w.mutex);
        EXPECT_EQ(w.titles,
                  std::vector<std::string>{MessageComposer::timeText(w.sim.runtime.clock().localNow())});
    }
    EXPECT_THAT(w.channel->session(), HasSubstr("JSESSIONID=console-"));

    round(MobileTaobaoChannel::kKeepAliveMs, 2);
    EXPECT_EQ(w.gateway.fake().count(FakeH5Gateway::kConsolePath), 2u);
}

TEST(MobileTaobaoChannelTest, ListingGroupsNeedsALoginAndTellsHowItWent)
{
    MobileWorld w;
    w.groups.append("旧群", "1");
    w.channel->listGroups();
    EXPECT_EQ(w.sim.dialog.questions().back().text, "请登录手淘群发单号！");
    EXPECT_FALSE(w.sim.dialog.questions().back().withCancel);
    EXPECT_EQ(w.groups.size(), 1u);

    w.gateway.addGroup("20190003", "");
    w.logIn();
    w.channel->listGroups();
    const auto rows = w.groups.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sequence, "1");
    EXPECT_EQ(rows[0].name, "好物分享群");
    EXPECT_EQ(rows[0].groupId, "20190001");
    EXPECT_EQ(rows[1].sequence, "2");
    EXPECT_EQ(rows[1].groupId, "20190002");
    EXPECT_EQ(w.sim.dialog.questions().back().text, "获取手淘群完成，不发的群[右键删除即可]！");
    EXPECT_EQ(w.sim.dialog.questions().back().title, "提示");

    w.gateway.endLoginSession();
    w.channel->listGroups();
    EXPECT_EQ(w.groups.size(), 0u);
    EXPECT_EQ(w.sim.dialog.questions().back().text, "获取手淘群失败！");
}

TEST(MobileTaobaoChannelTest, SwitchingOnAsksFirst)
{
    MobileWorld w;
    w.sim.dialog.setNextAnswer(MessageDialog::kCancel);
    EXPECT_FALSE(w.channel->confirmSwitchOn());
    w.sim.dialog.setNextAnswer(MessageDialog::kOk);
    EXPECT_TRUE(w.channel->confirmSwitchOn());
    const auto questions = w.sim.dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text,
              "由于手淘群发单违规，可能会引起联盟账号被冻结！\r\n\r\n请【确认】或者【取消】进行手淘群发单？");
    EXPECT_TRUE(questions[0].withCancel);
}

} // namespace
