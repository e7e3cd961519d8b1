#include "helpers/login/LoginStart.h"
#include "helpers/login/LoginText.h"
#include "helpers/login/SessionCookies.h"
#include "settings/ServiceConfig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace {

using ::testing::ElementsAre;

TEST(LoginStart, NameAndFirstWordChooseTheLoginOrRefuseTheStart)
{
    struct Case {
        const char* started;
        std::vector<std::string> words;
        const char* mailbox; // nullptr: refused
        bool fillsForm;
    };
    const Case cases[] = {
        {"/home/u/xuediao/RUdiz/RudozurAzeza", {"xuediao"}, "rudozurazeza", true},
        {"/home/u/xuediao/RUdiz/rudozurazeza", {"xuediao-manual"}, "rudozurazeza", false},
        {"/home/u/xuediao/RUdiz/shoutaologin", {"xuediao"}, "shoutaologin", false},
        {"/home/u/xuediao/RUdiz/RudozurAzeza", {}, nullptr, false},
        {"/home/u/xuediao/RUdiz/RudozurAzeza", {"xuediaoo"}, nullptr, false},
        {"/home/u/xuediao/RUdiz/shoutaologin", {"xuediao-manual"}, nullptr, false},
        {"/home/u/xuediao/RUdiz/shoutaologin", {"店主", "xuediao"}, nullptr, false},
        {"/usr/lib/xuediao/xuediao-login", {"xuediao"}, nullptr, false},
    };
    const ServiceConfig services;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.started) + " " + (c.words.empty() ? "" : c.words[0]));
        const auto decided = LoginStart::decide(c.started, c.words, services);
        if (c.mailbox == nullptr) {
            EXPECT_TRUE(std::holds_alternative<std::string>(decided));
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<LoginStart>(decided)) << std::get<std::string>(decided);
        const LoginStart& start = std::get<LoginStart>(decided);
        EXPECT_EQ(start.site.mailbox, c.mailbox);
        EXPECT_EQ(start.fillsForm, c.fillsForm);
    }
    EXPECT_EQ(LoginStart::programFolder("/home/u/xuediao/RUdiz/shoutaologin"), "/home/u/xuediao");
}

TEST(LoginStart, EachLoginTakesItsOwnConfiguration)
{
    ServiceConfig services;
    services.allianceLoginHelper = "RUdiz/alliance";
    services.allianceCookieHosts = " alimama.com  taobao.com ";
    services.mobileSessionCookies = "unb cookie17";
    const auto alliance =
        std::get<LoginStart>(LoginStart::decide("/p/RUdiz/alliance", {"xuediao"}, services));
    EXPECT_EQ(alliance.site.handleFile, "DL.qz");
    EXPECT_EQ(alliance.site.page, services.allianceLoginPage);
    EXPECT_THAT(alliance.site.cookieHosts, ElementsAre("alimama.com", "taobao.com"));
    EXPECT_EQ(alliance.site.nickPage, "https://pub.alimama.com/common/getUnionPubContextInfo.json");
    EXPECT_TRUE(alliance.site.sendsToken());

    const auto mobile =
        std::get<LoginStart>(LoginStart::decide("/p/RUdiz/shoutaologin", {"xuediao"}, services));
    EXPECT_EQ(mobile.site.handleFile, "STDL.qz");
    EXPECT_THAT(mobile.site.sessionCookies, ElementsAre("unb", "cookie17"));
    EXPECT_EQ(mobile.site.nickCookie, "tracknick");
    EXPECT_FALSE(mobile.site.sendsToken());

    // A login that could never tell it is logged in does not start.
    services.mobileSessionCookies = " ";
    EXPECT_TRUE(std::holds_alternative<std::string>(
        LoginStart::decide("/p/RUdiz/shoutaologin", {"xuediao"}, services)));
}

TEST(SessionCookies, KeepsTheHostsCookiesOnePerNameTheLastSet)
{
    SessionCookies cookies({"alimama.com"});
    EXPECT_TRUE(cookies.add({"t", "1", ".alimama.com", "/"}));
    EXPECT_TRUE(cookies.add({"cookie2", "old", "pub.alimama.com", "/"}));
    EXPECT_FALSE(cookies.add({"cookie2", "other-site", ".taobao.com", "/"}));
    EXPECT_FALSE(cookies.add({"evil", "x", "notalimama.com", "/"}));
    EXPECT_TRUE(cookies.add({"_tb_token_", "tok", ".ALIMAMA.com", "/"}));
    EXPECT_TRUE(cookies.add({"cookie2", "new", ".alimama.com", "/"}));
    EXPECT_EQ(cookies.text(), "t=1; cookie2=new; _tb_token_=tok");
    EXPECT_TRUE(cookies.holdsAll({"cookie2", "_tb_token_"}));
    EXPECT_FALSE(cookies.holdsAll({}));

    cookies.remove({"cookie2", "new", ".alimama.com", "/"});
    EXPECT_EQ(cookies.value("cookie2"), "old");
    cookies.remove({"cookie2", "", "pub.alimama.com", "/"});
    EXPECT_FALSE(cookies.holdsAll({"cookie2", "_tb_token_"}));
    EXPECT_EQ(cookies.text(), "t=1; _tb_token_=tok");
}

TEST(LoginText, PayloadCarriesNickCookiesAndTheAlliancesToken)
{
    EXPECT_EQ(LoginText::payload("联盟号", "a=1; b=2", std::string("tok")),
              "yhm[联盟号]yhmcookies[a=1; b=2]cookiestb_token[tok]tb_token");
    EXPECT_EQ(LoginText::payload("手淘号", "unb=9", std::nullopt), "yhm[手淘号]yhmcookies[unb=9]cookies");
}

TEST(LoginText, NickIsReadAsPagesAndCookiesWriteIt)
{
    const std::pair<const char*, const char*> cases[] = {
        {"%5Cu5E97%5Cu4E3B", "店主"}, // tracknick
        {"tb%5Cu5e97_12", "tb店_12"},
        {"\\u8054\\u76df", "联盟"},       // JSON escapes
        {"A&amp;B &lt;1&gt;", "A&B <1>"}, // an HTML page
        {"  spaced\r\n", "spaced"},
        {"\\u12G4 and \\uD83D", "\\u12G4 and \\uD83D"}, // broken or half escapes stay
    };
    for (const auto& [raw, nick] : cases) {
        EXPECT_EQ(LoginText::readableNick(raw), nick) << raw;
    }
}

TEST(LoginText, CredentialsAreTheFirstFourLinesOfTheInput)
{
    std::istringstream full("店主\r\npass word\ncaptcha\ncaptcha-pass\nignored\n");
    const auto c = LoginText::readCredentials(full);
    EXPECT_EQ(c.account, "店主");
    EXPECT_EQ(c.password, "pass word");
    EXPECT_EQ(c.captchaAccount, "captcha");
    EXPECT_EQ(c.captchaPassword, "captcha-pass");

    std::istringstream shortInput("only\n");
    const auto partial = LoginText::readCredentials(shortInput);
    EXPECT_EQ(partial.account, "only");
    EXPECT_EQ(partial.password, "");
}

} // namespace
