#include "web/HttpClient.h"
#include "web/LoopbackServer.h"
#include "web/RawServer.h"

#include "text/TextUtil.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>
#include <vector>

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// The body of /echo: "METHOD path", the request's header lines, a blank line, the body.
void echo(const httplib::Request& request, httplib::Response& response)
{
    std::string out = request.method + " " + request.path + "\n";
    for (const auto& [name, value] : request.headers) {
        out += name + ": " + value + "\n";
    }
    response.set_content(out + "\n" + request.body, "text/plain");
}

// The header lines an /echo answer reports, by lower-case name.
std::multimap<std::string, std::string> echoedHeaders(const std::string& text)
{
    std::multimap<std::string, std::string> headers;
    const auto end = text.find("\n\n");
    std::size_t pos = text.find('\n') + 1;
    while (pos < end) {
        const auto lineEnd = text.find('\n', pos);
        const std::string line = text.substr(pos, lineEnd - pos);
        const auto colon = line.find(": ");
        headers.emplace(TextUtil::toLowerAscii(line.substr(0, colon)), line.substr(colon + 2));
        pos = lineEnd + 1;
    }
    return headers;
}

std::vector<std::string> valuesOf(const std::multimap<std::string, std::string>& headers,
                                  const std::string& name)
{
    std::vector<std::string> values;
    const auto [first, last] = headers.equal_range(name);
    for (auto it = first; it != last; ++it) {
        values.push_back(it->second);
    }
    return values;
}

class HttpClientTest : public ::testing::Test {
protected:
    std::atomic<int> m_secondHopHits{0};
    LoopbackServer m_server{[this](httplib::Server& s) {
        s.Get("/echo", echo);
        s.Post("/echo", echo);
        s.Put("/echo", echo);
        s.Get("/r1", [](const auto&, auto& res) { res.set_redirect("/r2"); });
        s.Get("/r2", [this](const auto&, auto& res) {
            ++m_secondHopHits;
            res.set_redirect("/final");
        });
        s.Get("/final", [](const auto&, auto& res) { res.set_content("done", "text/plain"); });
        s.Get("/cookies", [](const auto&, auto& res) {
            res.set_header("set-cookie", "a=1; Path=/");
            res.set_header("SET-COOKIE", "b=deleted; expires=Thu, 01-Jan-1970 00:00:01 GMT");
            res.set_content("ok", "text/plain");
        });
        s.Get("/login", [](const auto&, auto& res) {
            res.set_header("Set-Cookie", "session=42; HttpOnly");
            res.set_redirect("/echo");
        });
        s.Get("/loop", [](const auto&, auto& res) { res.set_redirect("/loop"); });
        s.Get("/big", [](const auto&, auto& res) { res.set_content(std::string(5000, 'x'), "text/plain"); });
        s.Get("/pic", [](const auto&, auto& res) {
            res.set_content(std::string("\x89PNG\0\x01\xFF", 7), "image/png");
        });
    }};

    HttpRequest request(std::string_view path) const
    {
        HttpRequest r;
        r.url = m_server.url(path);
        return r;
    }
};

TEST_F(HttpClientTest, HeaderRulesDecideWhichDefaultsAreAdded)
{
    struct Case {
        const char* name;
        std::string headers;
        std::string store;
        std::map<std::string, std::vector<std::string>> expected; // lower-case name → values sent
    };
    const std::string form = "application/x-www-form-urlencoded";
    const std::vector<Case> cases = {
        {"defaults",
         "",
         "a=0; c=3",
         {{"user-agent", {"Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"}},
          {"accept", {"text/html, application/xhtml+xml, */*"}},
          {"accept-encoding", {"gbk, GB2312"}},
          {"accept-language", {"zh-cn"}},
          {"content-type", {form}},
          {"cache-control", {"no-cache"}},
          {"cookie", {"a=0; c=3"}}}},
        // The name test ignores case: the caller's own cookie line replaces the store's.
        {"lower-case cookie", "cookie: x=9", "a=0", {{"cookie", {"x=9"}}}},
        {"lower-case agent",
         "user-agent: Tester/1.0\r\nAccept: a/b",
         "",
         {{"user-agent", {"Tester/1.0"}}, {"accept", {"a/b"}}}},
        // ...except for Content-Type: a lower-case line does not count, and the form type appended
        // after it is the one that goes out.
        {"lower-case content-type", "content-type: application/json", "", {{"content-type", {form}}}},
        {"exact content-type",
         "Content-Type: application/json",
         "",
         {{"content-type", {"application/json"}}}},
        {"empty store sends no cookie", "", "", {{"cookie", {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string store = c.store;
        HttpRequest r = request("/echo");
        r.headers = c.headers;
        r.cookieStore = &store;
        const HttpResponse answer = HttpClient::send(r);
        ASSERT_TRUE(answer.ok()) << answer.status;
        const auto sent = echoedHeaders(answer.text);
        for (const auto& [name, values] : c.expected) {
            EXPECT_EQ(valuesOf(sent, name), values) << name;
        }
    }
}

TEST_F(HttpClientTest, SendsMethodAndBodyTextInGbk)
{
    struct Case {
        HttpMethod method;
        std::string text;
        std::string bytes;
        std::string expected;
    };
    for (const auto& c : std::vector<Case>{
             {HttpMethod::Post, "q=中", "", "POST /echo\n"},
             {HttpMethod::Put, "", "raw\x01", "PUT /echo\n"},
         }) {
        HttpRequest r = request("/echo");
        r.method = c.method;
        r.bodyText = c.text;
        r.bodyBytes = c.bytes;
        const HttpResponse answer = HttpClient::send(r);
        EXPECT_TRUE(answer.bytes.starts_with(c.expected)) << answer.bytes;
        const std::string body = c.bytes.empty() ? TextUtil::utf8ToGbk(c.text) : c.bytes;
        EXPECT_TRUE(answer.bytes.ends_with("\n\n" + body)) << answer.bytes;
    }
}

TEST_F(HttpClientTest, RedirectsAreFollowedOrReportedByTheSwitch)
{
    HttpRequest r = request("/r1");
    const HttpResponse followed = HttpClient::send(r);
    EXPECT_EQ(followed.status, "200 OK");
    EXPECT_EQ(followed.text, "done");
    EXPECT_EQ(followed.finalUrl, m_server.url("/final"));
    EXPECT_EQ(followed.location, "");
    EXPECT_THAT(followed.rawHeaders, Not(HasSubstr("302")));
    EXPECT_EQ(m_secondHopHits, 1);

    r.followRedirects = false;
    const HttpResponse stopped = HttpClient::send(r);
    EXPECT_EQ(stopped.status, "302 Found");
    EXPECT_EQ(stopped.location, "/r2");
    EXPECT_EQ(m_secondHopHits, 1);

    EXPECT_EQ(HttpClient::finalUrl(m_server.url("/r1"), "http://referer.test/", 5000).finalUrl,
              m_server.url("/final"));
}

TEST_F(HttpClientTest, ResponseCookiesInAnyLetterCaseAreMergedIntoTheStore)
{
    std::string store = "a=0; c=3";
    HttpRequest r = request("/cookies");
    r.cookieStore = &store;
    const HttpResponse answer = HttpClient::send(r);
    EXPECT_THAT(answer.rawHeaders, HasSubstr("\r\nSet-Cookie: a=1; Path=/\r\n"));
    EXPECT_THAT(answer.rawHeaders, HasSubstr("\r\nSet-Cookie: b=deleted; expires="));
    EXPECT_EQ(answer.newCookies, "a=1; b=deleted");
    EXPECT_EQ(store, "a=1; c=3");
}

TEST_F(HttpClientTest, CookiesOfARedirectHopTravelWithTheNextHopWhenAStoreIsGiven)
{
    std::string store = "a=1";
    HttpRequest r = request("/login");
    r.cookieStore = &store;
    const auto withStore = echoedHeaders(HttpClient::send(r).text);
    EXPECT_THAT(valuesOf(withStore, "cookie"), ::testing::Contains(HasSubstr("session=42")));

    r.cookieStore = nullptr;
    const auto withoutStore = echoedHeaders(HttpClient::send(r).text);
    EXPECT_TRUE(valuesOf(withoutStore, "cookie").empty());
}

TEST(HttpClientCharset, BodiesAreDecodedToUtf8ByTheirDeclaredCharsetOrContent)
{
    const std::string gbk = TextUtil::utf8ToGbk("淘宝客好物");
    // GBK bytes that happen to be valid UTF-8 ("¹¶"): only a declaration makes them GBK.
    const std::string ambiguous = TextUtil::utf8ToGbk("鹿露");
    struct Case {
        const char* name;
        std::string body;
        std::string contentType;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"utf-8 meta", "<meta charset=\"utf-8\">淘宝客", "text/html", "<meta charset=\"utf-8\">淘宝客"},
        {"gbk meta", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">" + ambiguous,
         "text/html", "<META http-equiv=\"Content-Type\" content=\"text/html; charset=GBK\">鹿露"},
        {"no meta, GBK bytes", gbk, "text/html", "淘宝客好物"},
        {"no meta, UTF-8 bytes", "淘宝客", "text/html", "淘宝客"},
        {"header charset", ambiguous, "text/html; charset=gbk", "鹿露"},
        {"meta past the first 1024 bytes", std::string(1024, ' ') + "<meta charset=gbk>" + ambiguous,
         "text/html", std::string(1024, ' ') + "<meta charset=gbk>¹¶"},
    };
    LoopbackServer server([&](httplib::Server& s) {
        s.Get(R"(/page/(\d+))", [&](const httplib::Request& request, httplib::Response& response) {
            const auto& c = cases.at(std::stoul(request.matches[1]));
            response.set_content(c.body, c.contentType.c_str());
        });
    });
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        HttpRequest r;
        r.url = server.url("/page/" + std::to_string(i));
        const HttpResponse answer = HttpClient::send(r);
        EXPECT_EQ(answer.text, cases[i].expected);
        EXPECT_EQ(answer.bytes, cases[i].body);
    }
}

TEST_F(HttpClientTest, FailuresComeBackAsNumberedTexts)
{
    const RawServer garbage("NONSENSE \x01\x02\r\n\r\n", true);
    const RawServer silent("");
    const RawServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    const RawServer resetting{RawServer::Resetting{}};
    struct Case {
        const char* name;
        std::string url;
        std::string headers;
        std::size_t maxBody;
        std::string status;
        std::string bytes;
    };
    const std::string refused = "http://127.0.0.1:" + std::to_string(RawServer::closedPort()) + "/";
    const std::vector<Case> cases = {
        {"not http", "ftp://127.0.0.1/x", "", kMaxBodyBytes, "701 解析URL地址失败!", ""},
        {"bad port", "http://127.0.0.1:99999/", "", kMaxBodyBytes, "701 解析URL地址失败!", ""},
        {"no host", "http://:80/x", "", kMaxBodyBytes, "701 解析URL地址失败!", ""},
        {"bad header line", m_server.url("/echo"), "NoColonHere", kMaxBodyBytes, "710 设置协议头失败!", ""},
        {"stray carriage return", m_server.url("/echo"), "X-A: 1\rInjected: 1", kMaxBodyBytes,
         "710 设置协议头失败!", ""},
        {"refused", refused, "", kMaxBodyBytes, "712 服务器未响应!", ""},
        {"garbage answer", garbage.url(), "", kMaxBodyBytes, "712 服务器未响应!", ""},
        {"no answer", silent.url(), "", kMaxBodyBytes, "712 服务器未响应!", ""},
        {"connection reset", resetting.url(), "", kMaxBodyBytes, "712 服务器未响应!", ""},
        {"redirect loop", m_server.url("/loop"), "", kMaxBodyBytes, "712 服务器未响应!", ""},
        {"stalls after the header", stalled.url(), "", kMaxBodyBytes, "713 读取数据失败!", "hello"},
        {"body over the cap", m_server.url("/big"), "", 1000, "713 读取数据失败!", std::string(1000, 'x')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HttpRequest r;
        r.url = c.url;
        r.headers = c.headers;
        r.maxBodyBytes = c.maxBody;
        r.timeoutSeconds = 1;
        const HttpResponse answer = HttpClient::send(r);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_FALSE(answer.ok());
        EXPECT_EQ(answer.bytes, c.bytes);
        EXPECT_EQ(answer.text, c.bytes);
    }
}

TEST(HttpClientCancel, AStopEndsAStalledTransferAtOnce)
{
    std::stop_source stop;
    // The header and part of the body arrive, then the server goes quiet; the stop comes from
    // another thread while the client waits under the default 30-second time-out.
    const RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\npartial", false,
                           [&] { stop.request_stop(); });
    HttpRequest r;
    r.url = server.url();
    r.stop = stop.get_token();
    const HttpResponse answer = HttpClient::send(r);
    EXPECT_TRUE(answer.cancelled());
    EXPECT_EQ(answer.status, "714 请求已取消!");

    // Already stopped: nothing is attempted.
    EXPECT_TRUE(HttpClient::sendObject(server.url(), 0, stop.get_token()).cancelled());
    EXPECT_EQ(HttpClient::finalUrl(server.url(), "", 0, stop.get_token()).finalUrl, "");
}

TEST_F(HttpClientTest, SendObjectDownloadsBytesWithItsOwnHeaders)
{
    const HttpResponse picture = HttpClient::sendObject(m_server.url("/pic"), 5);
    EXPECT_EQ(picture.bytes, std::string("\x89PNG\0\x01\xFF", 7));

    const std::string url = m_server.url("/echo");
    const auto sent = echoedHeaders(HttpClient::sendObject(url).bytes);
    EXPECT_EQ(valuesOf(sent, "referer"), std::vector<std::string>{url});
    EXPECT_EQ(valuesOf(sent, "user-agent"),
              std::vector<std::string>{"Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)"});
    EXPECT_EQ(valuesOf(sent, "accept"), std::vector<std::string>{"*/*"});

    EXPECT_EQ(HttpClient::sendObject(m_server.url("/r1")).bytes, "done");

    // A picture cut short is no picture.
    const RawServer stalled("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nhello");
    const RawServer resetting{RawServer::Resetting{}};
    const HttpResponse cut = HttpClient::sendObject(stalled.url(), 1);
    EXPECT_EQ(cut.error, HttpError::ReadFailed);
    EXPECT_EQ(cut.bytes, "");
}

TEST_F(HttpClientTest, SendFormPostsWithTheCallersAgentAndFormDefaults)
{
    FormRequest form;
    form.url = m_server.url("/echo");
    form.method = HttpMethod::Post;
    form.bodyText = "method=taobao.item&q=中";
    form.headers = "User-Agent: Gateway/2.0";
    const HttpResponse answer = HttpClient::sendForm(form);
    EXPECT_TRUE(answer.bytes.starts_with("POST /echo\n"));
    EXPECT_TRUE(answer.bytes.ends_with("\n\n" + TextUtil::utf8ToGbk(form.bodyText)));
    const auto sent = echoedHeaders(answer.bytes);
    EXPECT_EQ(valuesOf(sent, "user-agent"), std::vector<std::string>{"Gateway/2.0"});
    EXPECT_EQ(valuesOf(sent, "accept"), std::vector<std::string>{"*/*"});
    EXPECT_EQ(valuesOf(sent, "referer"), std::vector<std::string>{form.url});
    EXPECT_EQ(valuesOf(sent, "accept-language"), std::vector<std::string>{"zh-cn"});
    EXPECT_EQ(valuesOf(sent, "content-type"), std::vector<std::string>{"application/x-www-form-urlencoded"});
    EXPECT_THAT(answer.rawHeaders, HasSubstr("Content-Type: text/plain"));

    form.url = m_server.url("/cookies");
    form.method = HttpMethod::Get;
    form.headers.clear();
    EXPECT_EQ(HttpClient::sendForm(form).newCookies, "a=1; b=deleted");
}

TEST_F(HttpClientTest, WorkersSendAtTheSameTime)
{
    constexpr int kWorkers = 8;
    std::vector<HttpResponse> answers(kWorkers);
    {
        std::vector<std::jthread> workers;
        for (int i = 0; i < kWorkers; ++i) {
            workers.emplace_back([&, i] {
                std::string store = "worker=" + std::to_string(i);
                HttpRequest r = request("/echo");
                r.cookieStore = &store;
                answers[i] = HttpClient::send(r);
            });
        }
    }
    for (int i = 0; i < kWorkers; ++i) {
        EXPECT_EQ(valuesOf(echoedHeaders(answers[i].text), "cookie"),
                  std::vector<std::string>{"worker=" + std::to_string(i)});
    }
}

} // namespace
