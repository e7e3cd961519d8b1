#include "web/Charset.h"
#include "web/CookieJar.h"
#include "web/HttpError.h"
#include "web/ResponseHeaders.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(CookieJarMerge, NewPairsWinDeletedOnesGoAndDuplicatesAreKeptOnce)
{
    struct Case {
        std::string store;
        std::string fresh;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {"a=0; c=3", "a=1; b=deleted", "a=1; c=3"},
             {"b=2; c=3", "b=deleted", "c=3"},
             {"", "a=1", "a=1"},
             {"a=1;b=2;", "", "a=1; b=2"},
             {"x = 1; y=2", "y=3", "y=3; x=1"},
             {"a=1; a=1; k=v=w", "k=z", "k=z; a=1"},
             {"t=1", "a=1; a=1", "a=1; t=1"},
         }) {
        std::string store = c.store;
        EXPECT_EQ(CookieJar::merge(store, c.fresh), c.expected) << c.store << " + " << c.fresh;
        EXPECT_EQ(store, c.expected);
    }
}

TEST(ResponseHeadersParse, CookiesLocationAndStatusFromRawHeaders)
{
    const std::string raw = ResponseHeaders::normalise("HTTP/1.1 302 Moved Temporarily\n"
                                                       "set-cookie: a=1; Path=/\r\n"
                                                       "SET-COOKIE:b=2\r\n"
                                                       "X-Set-Cookie-Note: no\r\n"
                                                       "LOCATION: http://next/?q=1\r\n"
                                                       "Set-Cookie:  c = 3 ;\r\n");
    EXPECT_EQ(raw, "HTTP/1.1 302 Moved Temporarily\r\n"
                   "Set-Cookie: a=1; Path=/\r\n"
                   "Set-Cookie:b=2\r\n"
                   "X-Set-Cookie-Note: no\r\n"
                   "LOCATION: http://next/?q=1\r\n"
                   "Set-Cookie:  c = 3 ;\r\n");
    EXPECT_EQ(ResponseHeaders::cookies(raw), "a=1; b=2; c = 3");
    EXPECT_EQ(ResponseHeaders::location(raw), "http://next/?q=1");
    EXPECT_EQ(ResponseHeaders::status("HTTP/1.1 302 Moved Temporarily"), "302 Moved Temporarily");
    EXPECT_EQ(ResponseHeaders::statusCode("HTTP/1.1 302 Moved Temporarily"), 302);
    EXPECT_EQ(ResponseHeaders::reason("HTTP/1.1 302 Moved Temporarily"), "Moved Temporarily");
    EXPECT_EQ(ResponseHeaders::value(raw, "location"), "http://next/?q=1");
    // A cookie without ";" ends at its line, not in the next header.
    EXPECT_EQ(ResponseHeaders::cookieValue(raw, "b"), "2");
    EXPECT_EQ(ResponseHeaders::cookieValue(raw, "a"), "1");
}

TEST(CharsetMeta, TheFirstMetaCharsetInTheHeadOfThePage)
{
    struct Case {
        std::string body;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {R"(<meta charset="utf-8">)", "utf-8"},
             {R"(<META http-equiv="Content-Type" content="text/html; charset=GBK" />)", "GBK"},
             {"<meta name=x><p>charset=big5</p>\n<meta charset='gb2312'>", "big5"},
             {"<meta\ncharset=gbk>", ""},
             {"<metacharset=gbk>", ""},
             {"<meta x charset=->", "-"},
             {std::string(1020, ' ') + "<meta charset=gbk>", ""},
             {"<html>no declaration</html>", ""},
         }) {
        EXPECT_EQ(Charset::fromMeta(c.body), c.expected) << c.body;
    }
    EXPECT_EQ(Charset::fromContentType("text/html; charset=\"GB2312\""), "GB2312");
}

TEST(HttpErrorText, EveryErrorHasItsNumberedText)
{
    EXPECT_EQ(httpErrorText(HttpError::NoAnswer), "712 服务器未响应!");
    EXPECT_EQ(httpErrorText(HttpError::None), "");
}

} // namespace
