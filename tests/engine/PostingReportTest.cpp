/*
 * Checks the posting report from its plain text to the request that reaches a relay. The fields()
 * sample feeds text(), which joins name=value pairs with "|"; url() carries that text
 * percent-encoded, and send() hands the address to the transport. The report contains the current
 * milliseconds, so comparisons between separate calls rely on the simulated clock standing still
 * between them. A local listener plays the relay for the real HTTP transport, and a counting
 * function replaces the transport where nothing may be sent.
 */
#include "engine/PostingReport.h"

#include "RelayListener.h"
#include "platform/sim/SimRuntime.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

PostingReport::Fields fields()
{
    PostingReport::Fields f;
    f.pid = "群推广(mm_123456789_22_33)";
    f.channel = GroupKind::WeChat;
    f.groupName = "微信群 1";
    f.product.itemId = "5551234";
    // The title contains the pair separator on purpose: the report text copies it unchanged.
    f.product.messageFirstLine = "好物 | 标题";
    f.product.messageText = "描述";
    f.product.affiliateLink = "https://s.click.test/a?b=1";
    f.product.promotionLink = "https://short.test/x"; // not reported
    f.product.taobaoToken = "￥AbC123￥";
    return f;
}

TEST(PostingReportTest, TheReportListsItsPairsInOrder)
{
    SimRuntime rt(LocalDateTime{2018, 1, 10, 8, 5, 9});
    // The transport is left empty because only text() is called here, and nothing is sent.
    const PostingReport report("http://relay.test/", "12345678", "item.taobao.com", rt.clock(), {});
    const std::string millis = std::to_string(rt.clock().nowMillis());

    // The date is written without leading zeros but the time with them: 2018-1-10 08:05:09.
    EXPECT_EQ(
        report.text(fields()),
        "dataId=1234567" + millis +
            "|appkey=12345678|src=mmrj_tuka|srcName=mmrj_tuka|pid=群推广(mm_123456789_22_33)"
            "|account=免费软件|time=2018-1-10 08:05:09|mediumType=微信群|mediumName=微信群 1|mediumId=-1"
            "|memberNum=-1|itemId=5551234|originUrl=https://item.taobao.com/item.htm?id=5551234"
            "|tbkUrl=https://s.click.test/a?b=1|itemTitle=好物 | 标题|itemDescription=描述"
            "|tbCommand=￥AbC123￥|extraInfo=无");
}

TEST(PostingReportTest, TheAddressKeepsOnlyLettersDigitsHyphensAndDots)
{
    SimRuntime rt;
    const PostingReport report("http://relay.test/", "12345678", "item.taobao.com", rt.clock(), {});
    const std::string url = report.url(fields());
    const std::string head = "http://relay.test/topapi_riji.php?get?&data=";
    ASSERT_TRUE(url.starts_with(head));
    ASSERT_TRUE(url.ends_with("&type=1"));
    // Seven is the length of "&type=1", which leaves just the encoded report.
    const std::string data = url.substr(head.size(), url.size() - head.size() - 7);
    EXPECT_TRUE(data.starts_with("dataId%3D1234567"));
    EXPECT_NE(data.find("%7Cpid%3D%E7%BE%A4"), std::string::npos); // "|pid=群" in UTF-8, upper-case hex
    EXPECT_NE(data.find("originUrl%3Dhttps%3A%2F%2Fitem.taobao.com%2Fitem.htm%3Fid%3D5551234"),
              std::string::npos);
    // The percent sign is allowed as the start of an escape. The underscores in the pid and the
    // space in the group name must therefore be escaped, and "+" for a space would fail. The cast
    // keeps isalnum defined for bytes above 127.
    for (const char c : data)
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.' || c == '%') << c;
    EXPECT_EQ(TextUtil::percentDecode(data), report.text(fields()));
}

TEST(PostingReportTest, OneGetReachesTheRelayAndFailuresAreIgnored)
{
    SimRuntime rt;
    const struct {
        const char* name;
        std::string reply;
    } relays[] = {
        {"answers", RelayListener::kOk},
        {"fails", "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"hangs up without an answer", ""},
    };
    for (const auto& relay : relays) {
        SCOPED_TRACE(relay.name);
        RelayListener listener(relay.reply);
        const PostingReport report(listener.baseUrl(), "12345678", "item.taobao.com", rt.clock(),
                                   PostingReport::httpTransport());
        // Taken before sending, so the expected request line comes from the same fields and clock
        // reading.
        const std::string url = report.url(fields());

        report.send(fields(), {});

        // One GET, whatever came back: a failed report is neither retried nor passed on.
        EXPECT_EQ(listener.requestLines(),
                  std::vector<std::string>{"GET " + url.substr(url.find("/topapi_riji.php")) + " HTTP/1.1"});
    }
}

TEST(PostingReportTest, WithoutARelayNothingIsSent)
{
    SimRuntime rt;
    int sent = 0;
    const PostingReport report("", "12345678", "item.taobao.com", rt.clock(),
                               [&](const std::string&, std::stop_token) { ++sent; });
    EXPECT_FALSE(report.configured());
    report.send(fields(), {});
    EXPECT_EQ(sent, 0);
    // The maker's relay is not configured out of the box.
    EXPECT_FALSE(PostingReport::fromServices(ServiceConfig{}, rt.clock()).configured());
}

} // namespace
