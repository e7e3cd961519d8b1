#include "affiliate/TopApiClient.h"
#include "affiliate/AffiliateWorld.h"
#include "affiliate/AuthorizationGrant.h"
#include "fakes/FakeMakerServices.h"
#include "fakes/FakeTopGateway.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <map>
#include <optional>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kAppKey = "12345678";
constexpr const char* kAppSecret = "0123456789abcdef0123456789abcdef";
constexpr const char* kItem = "520000000001";

TEST(TopSigning, SortsByNameDropsEmptyPairsAndSignsBetweenTwoCopiesOfTheSecret)
{
    const std::string body = TopApiClient::signedBody({{"b", "2"}, {"a", "1"}, {"c", ""}, {"", "x"}}, "S");
    EXPECT_EQ(body, "a=%31&b=%32&sign=" + TextUtil::toUpperAscii(TextUtil::md5Hex("Sa1b2S")));
    // Byte order puts capitals first; values are signed as UTF-8 and sent fully encoded.
    EXPECT_EQ(TopApiClient::signedBody({{"a", "券"}, {"Z", "/"}}, "S"),
              "Z=%2F&a=%E5%88%B8&sign=" + TextUtil::toUpperAscii(TextUtil::md5Hex("SZ/a券S")));
    // Beijing time: 01:03:04 UTC is 09:03:04 there; 16:03:04 UTC the day before is past midnight.
    EXPECT_EQ(TopApiClient::timestamp(1525654984000), "2018-05-07 09:03:04");
    EXPECT_EQ(TopApiClient::timestamp(1525622584000), "2018-05-07 00:03:04");
}

class TopApiClientTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(gateway.start());
        ASSERT_TRUE(maker.start());
        gateway.setTimeSource([this] { return world.platform.runtime.time().now(); });
        world.services.topGateway = gateway.url();
        world.services.topAppKey = kAppKey;
        world.services.topAppSecret = kAppSecret;
        world.services.relayBase = maker.baseUrl();
        world.services.authorizationStoreBase = maker.baseUrl();
        client.setWindowOpener([this](const std::string& member) { openedFor.push_back(member); });
    }

    std::size_t gatewayCalls() { return gateway.fake().count(FakeTopGateway::kPath); }
    std::int64_t now() { return world.platform.runtime.time().now(); }
    std::string session() const { return world.settings.snapshot()->编辑框_ccess_token; }
    void logIn()
    {
        world.session().onLoginResult("yhm[nick]yhmcookies[cookie2=x]cookiestb_token[t]tb_token");
    }

    FakeTopGateway gateway{kAppKey, kAppSecret};
    FakeMakerServices maker;
    AffiliateWorld world;
    TopApiClient client{world.services,  world.platform.runtime.clock(), world.settings,
                        world.session(), world.platform.dialog,          world.log};
    std::vector<std::string> openedFor;
};

TEST_F(TopApiClientTest, EachMethodTakesAUsableRelayAnswerElseCallsTheGateway)
{
    const std::string longUrl = "https://uland.taobao.com/coupon/edetail?e=abc";
    const std::string tokenUrl = "http://s.click.taobao.com/t?e=1";
    using Params = std::multimap<std::string, std::string>;
    struct Case {
        const char* page;
        const char* method;
        std::function<std::string()> run;
        std::string fromRelay;
        std::string fromGateway;
        Params relayQuery; // as the relay reads it; every page takes the dummy "get?" first
    };
    const FakeItem item;
    const std::string logo = "https://img.example/p.jpg";
    const Case cases[] = {
        {FakeMakerServices::kItemInfoPage, "taobao.tbk.item.info.get",
         [&] { return client.itemInfo(kItem, "1"); }, FakeTopAnswers::itemInfoJson(item),
         FakeTopAnswers::itemInfoJson(item),
         Params{{"get?", ""},
                {"fields", std::string(TopApiClient::kDefaultItemFields)},
                {"platform", "1"},
                {"num_iids", kItem}}},
        {FakeMakerServices::kPrivilegePage, "taobao.tbk.privilege.get",
         [&] { return client.privilegeLink(kItem, "56", "1", "34", "", "fake-session-value"); },
         FakeTopAnswers::privilegeJson(item, "56"), FakeTopAnswers::privilegeJson(item, "56"),
         Params{{"get?", ""},
                {"item_id", kItem},
                {"adzone_id", "56"},
                {"platform", "1"},
                {"site_id", "34"},
                {"me", ""},
                {"session", "fake-session-value"}}},
        // The relay writes its URL with escaped slashes; callers get plain ones either way.
        {FakeMakerServices::kShortLinkPage, "taobao.tbk.spread.get",
         [&] { return client.shortLink(longUrl); }, FakeTopAnswers::shortUrlFor(longUrl),
         FakeTopAnswers::shortUrlFor(longUrl),
         Params{{"get?", ""}, {"requests", "{\"url\":\"" + longUrl + "\"}"}}},
        // Only the gateway call switches the URL to https.
        {FakeMakerServices::kTokenPage, "taobao.tbk.tpwd.create",
         [&] { return client.taobaoToken("保温杯 买一送一", tokenUrl, logo); },
         FakeTopAnswers::tokenFor(tokenUrl), FakeTopAnswers::tokenFor("https://s.click.taobao.com/t?e=1"),
         Params{{"get?", ""}, {"text", "保温杯 买一送一"}, {"url", tokenUrl}, {"logo", logo}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        gateway.fake().clearRequests();
        maker.fake().clearRequests();
        EXPECT_EQ(c.run(), c.fromRelay);
        EXPECT_EQ(gatewayCalls(), 0u);
        ASSERT_EQ(maker.fake().requests().size(), 1u);
        const RecordedRequest relayed = maker.fake().requests().front();
        EXPECT_EQ(relayed.method, "GET");
        EXPECT_EQ(relayed.path, c.page);
        EXPECT_EQ(relayed.params, c.relayQuery);

        maker.setNonsense(c.page, true);
        EXPECT_EQ(c.run(), c.fromGateway);
        ASSERT_EQ(gatewayCalls(), 1u);
        const RecordedRequest call = gateway.fake().requests().back();
        EXPECT_EQ(call.param("method"), c.method);
        EXPECT_EQ(call.param("app_key"), kAppKey);
        // Beijing time of the virtual clock's 2024-01-01 00:00:00 UTC.
        EXPECT_EQ(call.param("timestamp"), "2024-01-01 08:00:00");
        EXPECT_THAT(call.header("Content-Type"), HasSubstr("application/x-www-form-urlencoded"));
        maker.setNonsense(c.page, false);
    }
}

TEST_F(TopApiClientTest, GatewayErrorsReachTheCaller)
{
    maker.setNonsense(FakeMakerServices::kPrivilegePage, true);
    // An empty session is neither signed nor sent: the signature still holds.
    EXPECT_THAT(client.privilegeLink(kItem, "56", "1", "34", "", ""), HasSubstr("Missing session"));
    EXPECT_THAT(gateway.fake().requests().back().body, Not(HasSubstr("session")));
    EXPECT_THAT(client.privilegeLink(kItem, "56", "1", "34", "", "stale"), HasSubstr("Invalid session"));
    EXPECT_THAT(client.privilegeLink(kItem, "56", "1", "99", "", "fake-session-value"),
                HasSubstr("请检查site_id和adzone_id是否匹配"));
    EXPECT_THAT(client.privilegeLink(kItem, "x", "1", "34", "", "fake-session-value"),
                HasSubstr("arguments:adzone_id"));

    // The gateway's own clock judges the timestamp: ten minutes either way pass.
    const struct {
        std::int64_t gatewayAheadMs;
        bool accepted;
    } skews[] = {
        {9 * 60 * 1000, true}, {-9 * 60 * 1000, true}, {11 * 60 * 1000, false}, {-11 * 60 * 1000, false}};
    for (const auto& skew : skews) {
        SCOPED_TRACE(skew.gatewayAheadMs);
        gateway.setTimeSource([this, ahead = skew.gatewayAheadMs] { return now() + ahead; });
        const std::string answer = client.privilegeLink(kItem, "56", "1", "34", "", "fake-session-value");
        EXPECT_EQ(answer.find("Invalid timestamp") == std::string::npos, skew.accepted) << answer;
    }
}

// This machine's clock, read in the zone TZ names.
class MachineClock : public Clock {
public:
    std::int64_t nowMillis() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    }
    LocalDateTime localNow() const override
    {
        const std::time_t seconds = static_cast<std::time_t>(nowMillis() / 1000);
        std::tm tm{};
        localtime_r(&seconds, &tm);
        return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                tm.tm_min,         tm.tm_sec,     0,          tm.tm_wday};
    }
};

// Sets TZ for its lifetime.
class ZoneSetting {
public:
    explicit ZoneSetting(const char* zone)
    {
        if (const char* old = std::getenv("TZ")) {
            m_old = old;
        }
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneSetting()
    {
        if (m_old) {
            setenv("TZ", m_old->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ZoneSetting(const ZoneSetting&) = delete;
    ZoneSetting& operator=(const ZoneSetting&) = delete;

private:
    std::optional<std::string> m_old;
};

TEST_F(TopApiClientTest, GatewayTakesTheTimestampInEveryTimeZone)
{
    maker.setNonsense(FakeMakerServices::kItemInfoPage, true);
    gateway.setTimeSource({}); // the gateway's own real clock, as the machine's
    const MachineClock machine;
    const TopApiClient onMachine{world.services,        machine,  world.settings, world.session(),
                                 world.platform.dialog, world.log};
    // POSIX zones need no zone database: New York in winter, UTC, Beijing, Auckland in winter.
    for (const char* zone : {"EST+5", "UTC0", "CST-8", "NZST-12"}) {
        SCOPED_TRACE(zone);
        const ZoneSetting setting(zone);
        EXPECT_EQ(onMachine.itemInfo(kItem, "1"), FakeTopAnswers::itemInfoJson(FakeItem{}));
    }
}

TEST_F(TopApiClientTest, NoGatewayCallWithoutKeyAndSecret)
{
    maker.setNonsense(FakeMakerServices::kItemInfoPage, true);
    world.services.topAppSecret.clear();
    EXPECT_EQ(client.call("taobao.tbk.item.info.get", {{"num_iids", kItem}}, "json"), "");
    EXPECT_EQ(client.itemInfo(kItem, "1"), "");
    EXPECT_EQ(gatewayCalls(), 0u);
    world.services.topAppSecret = "wrong";
    EXPECT_THAT(client.call("taobao.tbk.item.info.get", {{"num_iids", kItem}}, "json"),
                HasSubstr("Invalid signature"));
}

TEST_F(TopApiClientTest, AuthorizeNeedsTheAllianceAndADefaultPosition)
{
    client.authorize();
    logIn();
    client.authorize();
    const auto questions = world.platform.dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "请先登录联盟！");
    EXPECT_EQ(questions[1].text, "请先设置默认PID！");
    EXPECT_TRUE(openedFor.empty());

    // The WeChat position stands in for a missing QQ one; one computer opens the window at once.
    world.editSettings([](Settings& s) { s.组合框_pid微信群 = "微信(mm_777_34_56)"; });
    client.authorize();
    EXPECT_THAT(openedFor, ElementsAre("777"));
    EXPECT_EQ(maker.fake().count(FakeMakerServices::kStorePage), 0u);
}

TEST_F(TopApiClientTest, SharedAuthorizationIsTakenForTwentyDays)
{
    logIn();
    world.editSettings([](Settings& s) {
        s.组合框_pidQQ群 = "QQ群(mm_12_34_56)";
        s.单选框_单台电脑登录 = false;
        s.单选框_多台电脑登录 = true;
    });
    struct Case {
        const char* label;
        std::string member;
        std::string time;
        bool taken;
    };
    const Case cases[] = {
        {"19 days", "12", "2023年12月13日 08:00:00", true},
        {"20 days", "12", "2023年12月12日 23:59:59", false},
        {"another member", "99", "2023年12月31日 08:00:00", false},
        {"no date", "12", "yesterday", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        openedFor.clear();
        world.editSettings([](Settings& s) { s.编辑框_ccess_token.clear(); });
        maker.setEntry("12", {"shared-session", c.time});
        if (c.member != "12") {
            maker.setEntry("12", {});
        }
        client.authorize();
        if (c.taken) {
            EXPECT_TRUE(openedFor.empty());
            EXPECT_EQ(session(), "shared-session");
            EXPECT_EQ(world.platform.dialog.questions().back().text,
                      "获取授权完成！\r\n授权时间：" + c.time + "\r\n 授权还可以用：1 天！");
        } else {
            EXPECT_THAT(openedFor, ElementsAre("12"));
            EXPECT_EQ(session(), "");
        }
    }
}

TEST_F(TopApiClientTest, CaughtSessionIsSharedStoredAndNeverLogged)
{
    world.editSettings([](Settings& s) {
        s.组合框_pidQQ群 = "QQ群(mm_12_34_56)";
        s.单选框_多台电脑登录 = true;
    });
    client.acceptAuthorization("12", "6201secret-session");
    EXPECT_EQ(session(), "6201secret-session");
    EXPECT_EQ(maker.entry("12").session, "6201secret-session");
    EXPECT_EQ(maker.entry("12").time, "2024年1月1日 00:00:00");
    EXPECT_THAT(world.logTexts(), ElementsAre("API授权，保存服务器状态：成功", "API授权成功"));

    // Deleting overwrites the shared value with one every reader rejects.
    maker.setWritesAccepted(false);
    client.deleteAuthorization();
    EXPECT_EQ(session(), "6201secret-session");
    maker.setWritesAccepted(true);
    client.deleteAuthorization();
    EXPECT_EQ(session(), "");
    EXPECT_THAT(world.logTexts(), ElementsAre("API授权，保存服务器状态：成功", "API授权成功",
                                              "API授权，保存服务器状态：删除授权失败",
                                              "API授权，保存服务器状态：删除授权成功"));
    world.platform.runtime.advance(24LL * 3600 * 1000);
    logIn();
    client.authorize();
    EXPECT_THAT(openedFor, ElementsAre("12"));
    ASSERT_TRUE(world.settings.save());
    for (const auto& entry : std::filesystem::recursive_directory_iterator(world.root)) {
        if (entry.is_regular_file()) {
            EXPECT_THAT(FileUtil::readFile(entry.path()).value_or(""), Not(HasSubstr("secret-session")))
                << entry.path();
        }
    }
}

TEST(AuthorizationGrant, TakesTheTokenOnlyWithItsOwnState)
{
    const AuthorizationGrant grant("https://oauth.example/authorize", kAppKey, "s1");
    EXPECT_EQ(grant.pageUrl(),
              "https://oauth.example/authorize?response_type=token&client_id=12345678&state=s1&view=tmall");
    struct Case {
        std::string address;
        std::optional<std::string> session;
    };
    const Case cases[] = {
        {"https://cb.example/#access_token=tok&token_type=Bearer&state=s1", "tok"},
        {"https://cb.example/?state=s1&access_token=tok", "tok"},
        {"https://cb.example/#access_token=tok&state=s2", std::nullopt},
        {"https://cb.example/#access_token=tok&xstate=s1", std::nullopt},
        {"https://cb.example/#access_token=&state=s1", std::nullopt},
        {"https://oauth.example/authorize?state=s1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(grant.sessionFrom(c.address), c.session) << c.address;
    }
    EXPECT_NE(AuthorizationGrant::freshState(), AuthorizationGrant::freshState());
    EXPECT_EQ(AuthorizationGrant::freshState().size(), 32u);
}

} // namespace
