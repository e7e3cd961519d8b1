#include "web/RequestObject.h"
#include "web/LoopbackServer.h"

#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::HasSubstr;

class RequestObjectTest : public ::testing::Test {
protected:
    LoopbackServer m_server{[](httplib::Server& s) {
        s.Get("/session", [](const httplib::Request& req, httplib::Response& res) {
            res.set_header("set-cookie", "cookie2=abc; Path=/");
            res.set_header("Set-Cookie", "t=0123;");
            res.set_header("Set-Cookie", "last=z");
            res.set_content(TextUtil::utf8ToGbk("<meta charset=gbk>欢迎 ") + req.get_header_value("Cookie") +
                                " " + req.get_header_value("User-Agent"),
                            "text/html");
        });
        s.Get("/r1", [](const auto&, auto& res) { res.set_redirect("/r2"); });
        s.Get("/r2", [](const auto&, auto& res) { res.set_content("end", "text/plain"); });
    }};
};

TEST_F(RequestObjectTest, ACallerDrivenRequestReadsStatusHeadersAndCookies)
{
    RequestObject request;
    // No scheme: "http://" is put in front.
    ASSERT_TRUE(request.open("GET", m_server.url("/session").substr(std::string("http://").size())));
    EXPECT_TRUE(request.setRequestHeader("Cookie", "sid=1"));
    request.setTimeouts(8000, 8000, 8000, 8000);
    ASSERT_TRUE(request.send());
    EXPECT_TRUE(request.waitForResponse(5));
    EXPECT_EQ(request.status(), 200);
    EXPECT_EQ(request.statusText(), "OK");
    EXPECT_EQ(request.responseText(),
              std::string("<meta charset=gbk>欢迎 sid=1 ") + std::string(RequestObject::kDefaultAgent));
    EXPECT_EQ(request.responseHeader("content-type"), "text/html");
    EXPECT_FALSE(request.allResponseHeaders().starts_with("HTTP/"));
    EXPECT_EQ(request.responseCookie("cookie2"), "abc");
    EXPECT_EQ(request.responseCookie("t"), "0123");
    EXPECT_EQ(request.responseCookie("last"), "z");
    EXPECT_EQ(request.responseCookie("missing"), "");
    EXPECT_EQ(request.setCookieLines(),
              "Set-Cookie: cookie2=abc; Path=/\r\nSet-Cookie: t=0123;\r\nSet-Cookie: last=z\r\n");
}

TEST_F(RequestObjectTest, OptionsSwitchRedirectsAndReportTheFinalUrl)
{
    RequestObject request;
    ASSERT_TRUE(request.open(m_server.url("/r1")));
    ASSERT_TRUE(request.send());
    EXPECT_EQ(request.option(RequestObject::Url), m_server.url("/r2"));
    EXPECT_EQ(request.responseText(), "end");

    ASSERT_TRUE(request.open(m_server.url("/r1")));
    EXPECT_TRUE(request.setOption(RequestObject::EnableRedirects, "false"));
    EXPECT_TRUE(request.setOption(RequestObject::UserAgentString, "Agent/1"));
    ASSERT_TRUE(request.send());
    EXPECT_EQ(request.status(), 302);
    EXPECT_EQ(request.responseHeader("Location"), "/r2");
    EXPECT_EQ(request.option(RequestObject::UserAgentString), "Agent/1");
    EXPECT_FALSE(request.setOption(RequestObject::EnableRedirects, "maybe"));
}

TEST_F(RequestObjectTest, UnusableInputIsRefusedAndFailuresAreReported)
{
    RequestObject request;
    EXPECT_FALSE(request.send());
    EXPECT_EQ(request.error(), HttpError::RequestFailed);
    EXPECT_FALSE(request.open("GET", "http://"));
    EXPECT_EQ(request.error(), HttpError::BadUrl);

    ASSERT_TRUE(request.open(m_server.url("/session")));
    EXPECT_FALSE(request.setRequestHeader("X-Bad", "a\r\nInjected: 1"));
    EXPECT_FALSE(request.setRequestHeader("Bad:Name", "v"));

    std::stop_source stop;
    stop.request_stop();
    RequestObject stopped(stop.get_token());
    ASSERT_TRUE(stopped.open(m_server.url("/session")));
    EXPECT_FALSE(stopped.send());
    EXPECT_EQ(stopped.error(), HttpError::Cancelled);
    EXPECT_EQ(stopped.status(), 0);
}

} // namespace
