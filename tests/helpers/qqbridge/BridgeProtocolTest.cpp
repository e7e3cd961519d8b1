// The bridge's configuration, its HTTP request reading and the event signature.
#include "helpers/qqbridge/BridgeConfig.h"
#include "helpers/qqbridge/EventSignature.h"
#include "helpers/qqbridge/HttpRequestReader.h"

#include <gtest/gtest.h>

namespace {

TEST(BridgeConfigTest, ValuesPathsAndRefusals)
{
    std::string error;
    const auto config =
        BridgeConfig::parse("[onebot]\napi_url = http://10.0.0.2:5700/\naccess_token = t0k\n"
                            "event_port = 0\nevent_path = events\n[xuediao]\nserver_port=6000\n"
                            "log_file = data/bridge.log\n",
                            "/opt/xd/CQair", error);
    ASSERT_TRUE(config) << error;
    EXPECT_EQ(config->apiUrl, "http://10.0.0.2:5700");
    EXPECT_EQ(config->accessToken, "t0k");
    EXPECT_EQ(config->eventHost, "127.0.0.1");
    EXPECT_EQ(config->eventPort, 0);
    EXPECT_EQ(config->eventPath, "/events");
    EXPECT_EQ(config->serverPort, 6000);
    EXPECT_EQ(config->configDir, "/opt/xd/config");
    EXPECT_EQ(config->logFile, "/opt/xd/CQair/data/bridge.log");

    for (const char* bad : {"[onebot]\nevent_port = 70000\n", "[onebot]\napi_url = ftp://x\n",
                            "[onebot]\nevent_host = 0.0.0.0\n", "[xuediao]\nserver_port = x\n"}) {
        error.clear();
        EXPECT_FALSE(BridgeConfig::parse(bad, "/opt/xd/CQPro", error)) << bad;
        EXPECT_FALSE(error.empty());
    }
    EXPECT_TRUE(BridgeConfig::parse("[onebot]\nevent_host = 0.0.0.0\nsecret = s\n", "/x", error));
}

TEST(EventSignatureTest, HmacSha1OfTheBody)
{
    // RFC 2202, test case 2.
    EXPECT_EQ(EventSignature::sign("Jefe", "what do ya want for nothing?"),
              "sha1=effcdf6ae5eb2fa2d27416d5f184df9c259a7c79");
    EXPECT_TRUE(EventSignature::verify("Jefe", "what do ya want for nothing?",
                                       "sha1=effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    EXPECT_FALSE(EventSignature::verify("Jefe", "what do ya want for nothing!",
                                        "sha1=effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"));
    EXPECT_FALSE(EventSignature::verify("Jefe", "what do ya want for nothing?", ""));
}

TEST(HttpRequestReaderTest, RequestsInPiecesAndBackToBack)
{
    const std::string one = "POST /?x=1 HTTP/1.1\r\nHost: a\r\nContent-Type: application/json\r\n"
                            "X-Signature: sha1=ab\r\ncontent-length: 7\r\n\r\n{\"a\":1}";
    const std::string two = "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}";
    const std::string both = one + two;
    for (std::size_t cut = 1; cut < both.size(); ++cut) {
        HttpRequestReader reader;
        HttpRequestReader::Output out;
        reader.feed(both.substr(0, cut), out);
        reader.feed(both.substr(cut), out);
        ASSERT_FALSE(out.fault);
        ASSERT_EQ(out.requests.size(), 2U) << cut;
        EXPECT_EQ(out.requests[0].method, "POST");
        EXPECT_EQ(out.requests[0].path(), "/");
        EXPECT_EQ(out.requests[0].header("x-signature"), "sha1=ab");
        EXPECT_EQ(out.requests[0].body, "{\"a\":1}");
        EXPECT_TRUE(out.requests[0].keepAlive);
        EXPECT_EQ(out.requests[1].body, "{}");
        EXPECT_FALSE(out.requests[1].keepAlive);
        EXPECT_EQ(reader.buffered(), 0U);
    }
}

TEST(HttpRequestReaderTest, FaultsAnswerAndStop)
{
    struct Case {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"POST / HTTP/1.1\r\n\r\n", 411},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nContent-Length: 2000000\r\n\r\n", 413},
        {"POST / HTTP/2\r\n\r\n", 400},
        {"POST /\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nno colon\r\n\r\n", 400},
        {"POST / HTTP/1.1\r\nX: " + std::string(HttpRequestReader::kMaxHeaderBytes, 'a'), 431},
    };
    for (const Case& c : cases) {
        HttpRequestReader reader;
        HttpRequestReader::Output out;
        reader.feed(c.request, out);
        EXPECT_EQ(out.fault, c.status) << c.request.substr(0, 60);
        EXPECT_TRUE(reader.failed());
        reader.feed("GET / HTTP/1.1\r\n\r\n", out);
        EXPECT_TRUE(out.requests.empty());
        EXPECT_EQ(reader.buffered(), 0U);
    }
}

} // namespace
