// The bridge's configuration, its HTTP request reading and the event signature.
#include "helpers/qqbridge/BridgeConfig.h"
#include "helpers/qqbridge/EventSignature.h"
#include "helpers/qqbridge/HttpRequestReader.h"
#include "helpers/qqbridge/RecentMessages.h"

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

TEST(BridgeConfigTest, TheShippedFilesStart)
{
    for (const char* package : {"CQair", "CQPro"}) {
        std::string error;
        const auto config =
            BridgeConfig::load(std::filesystem::path(XD_BRIDGE_PACKAGES) / package / "qqbridge.ini", error);
        ASSERT_TRUE(config) << package << ": " << error;
        EXPECT_FALSE(config->eventsFromOutside()) << package;
    }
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
    // As Node's http.request sends a body written without a length: in chunks.
    const std::string chunked = "POST /e HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n"
                                "5\r\n{\"a\":\r\n4;name=value\r\n\"b\"}\r\n0\r\nX-Trailer: t\r\n\r\n";
    const std::string two = "POST / HTTP/1.0\r\nContent-Length: 2\r\n\r\n{}";
    const std::string all = one + chunked + two;
    for (std::size_t cut = 1; cut < all.size(); ++cut) {
        HttpRequestReader reader;
        HttpRequestReader::Output out;
        reader.feed(all.substr(0, cut), out);
        reader.feed(all.substr(cut), out);
        ASSERT_FALSE(out.fault) << out.reason;
        ASSERT_EQ(out.requests.size(), 3U) << cut;
        EXPECT_EQ(out.requests[0].method, "POST");
        EXPECT_EQ(out.requests[0].path(), "/");
        EXPECT_EQ(out.requests[0].header("x-signature"), "sha1=ab");
        EXPECT_EQ(out.requests[0].body, "{\"a\":1}");
        EXPECT_TRUE(out.requests[0].keepAlive);
        EXPECT_EQ(out.requests[1].path(), "/e");
        EXPECT_EQ(out.requests[1].body, "{\"a\":\"b\"}");
        EXPECT_EQ(out.requests[1].header("X-Trailer"), "");
        EXPECT_EQ(out.requests[2].body, "{}");
        EXPECT_FALSE(out.requests[2].keepAlive);
        EXPECT_EQ(reader.buffered(), 0U);
        EXPECT_FALSE(reader.midRequest());
    }
}

TEST(HttpRequestReaderTest, AClientWaitingToSendItsBodyIsToldToGoOn)
{
    HttpRequestReader reader;
    HttpRequestReader::Output out;
    reader.feed("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n", out);
    EXPECT_TRUE(out.continueWanted);
    EXPECT_TRUE(reader.midRequest());
    reader.feed("{}", out);
    ASSERT_EQ(out.requests.size(), 1U);
    EXPECT_EQ(out.requests[0].body, "{}");

    HttpRequestReader whole;
    HttpRequestReader::Output wholeOut;
    whole.feed("POST / HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 2\r\n\r\n{}", wholeOut);
    EXPECT_FALSE(wholeOut.continueWanted);
}

TEST(HttpRequestReaderTest, FaultsAnswerAndStop)
{
    const std::string kChunked = "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n";
    struct Case {
        std::string request;
        int status;
    };
    const std::vector<Case> cases = {
        {"POST / HTTP/1.1\r\n\r\n", 411},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: gzip, chunked\r\n\r\n", 501},
        {"POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\nContent-Length: 3\r\n\r\nabc", 400},
        {kChunked + "zz\r\n", 400},
        {kChunked + "-1\r\n", 400},
        {kChunked + "\r\n", 400},
        {kChunked + "FFFFFFFFFFFFFFFFFFFF\r\n", 400},
        {kChunked + std::string(HttpRequestReader::kMaxChunkLineBytes + 1, '0'), 400},
        {kChunked + "3\r\nabcX", 400},
        {kChunked + "100001\r\n", 413},
        {kChunked + "80000\r\n" + std::string(0x80000, 'a') + "\r\n80001\r\n", 413},
        {kChunked + "0\r\nno colon\r\n\r\n", 400},
        {kChunked + "0\r\nX: " + std::string(HttpRequestReader::kMaxHeaderBytes, 'a'), 431},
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
        EXPECT_FALSE(out.reason.empty());
        EXPECT_TRUE(reader.failed());
        reader.feed("GET / HTTP/1.1\r\n\r\n", out);
        EXPECT_TRUE(out.requests.empty());
        EXPECT_EQ(reader.buffered(), 0U);
    }
}

TEST(RecentMessagesTest, ARepeatIsKnownWhileItIsRecent)
{
    RecentMessages recent;
    EXPECT_TRUE(recent.firstTime("1", "7"));
    EXPECT_FALSE(recent.firstTime("1", "7"));
    EXPECT_TRUE(recent.firstTime("2", "7"));
    EXPECT_TRUE(recent.firstTime("1", ""));
    EXPECT_TRUE(recent.firstTime("1", ""));
    // Memory stays bounded: the oldest ids go first.
    for (std::size_t i = 0; i < RecentMessages::kCapacity; ++i) {
        recent.firstTime("3", std::to_string(i));
    }
    EXPECT_TRUE(recent.firstTime("1", "7"));
    EXPECT_FALSE(recent.firstTime("3", std::to_string(RecentMessages::kCapacity - 1)));
}

} // namespace
