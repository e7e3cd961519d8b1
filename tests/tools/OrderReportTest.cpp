#include "tools/OrderReport.h"
#include "affiliate/AffiliateWorld.h"
#include "affiliate/TopApiClient.h"
#include "affiliate/TopCurrentApi.h"
#include "fakes/FakeAlliance.h"
#include "fakes/FakeTopGateway.h"
#include "platform/freexl/FreexlWorkbookReader.h"
#include "tools/OrderApiSource.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Holds no PID, so an OrderFilter built from it takes every order.
constexpr const char* kPrompt = "如果需要通过推广位查看订单，请选择推广位PID！";

// A file that cannot be opened gives an empty string and no error, so a caller that depends on the
// content has to check for that itself. Binary mode keeps the workbook's bytes unchanged on
// Windows.
std::string fixture(const char* name)
{
    std::ifstream in(fs::path(XD_FIXTURES) / "orders" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 2018-7-30, noon in Beijing.
class DayClock : public Clock {
public:
    // Has to name the same day as localNow(): 04:00 UTC is 12:00 in Beijing, eight hours ahead.
    // The report's dates and the order details' three-hour windows would otherwise speak of
    // different days.
    static constexpr std::int64_t kNoonMillis = 1532923200000; // 2018-07-30 04:00:00 UTC
    std::int64_t nowMillis() const override { return kNoonMillis; }
    LocalDateTime localNow() const override
    {
        LocalDateTime t;
        t.year = 2018;
        t.month = 7;
        t.day = 30;
        return t;
    }
};

// The order report over the fake alliance, read with the real workbook reader.
class OrderReportTest : public ::testing::Test {
protected:
    // The checks are EXPECT because the ASSERT macros return from the function, which a
    // constructor does not allow. The server's address is taken after the start, and the login is
    // in place before a test reads.
    OrderReportTest()
    {
        EXPECT_TRUE(alliance.start());
        world.services.alliancePublisherBase = alliance.baseUrl();
        world.session().onLoginResult(alliance.loginPayload());
    }

    OrderReport report()
    {
        return OrderReport({world.services, world.session(), reader, clock, world.log, temp.path(),
                            world.settings, api, world.platform.runtime});
    }

    bool tempIsEmpty() const { return fs::is_empty(temp.path()); }
    std::string lastLog() const
    {
        // The newest text is the last one here; with nothing logged the result is empty, so a
        // comparison fails instead of reading past the end.
        const auto texts = world.logTexts();
        return texts.empty() ? std::string() : texts.back();
    }

    FakeAlliance alliance;
    AffiliateWorld world;
    DayClock clock;
    TopApiClient api{world.services,        clock,    world.settings, world.session(),
                     world.platform.dialog, world.log};
    FreexlWorkbookReader reader{XD_WORKBOOK_HELPER};
    TempDir temp;
};

TEST_F(OrderReportTest, ReadsTheReportOfThePeriodWithItsTotals)
{
    // Period 3 covers thirty days with today counted in, so from 30 July it reaches back to 1
    // July, as the request's startTime and endTime show further down.
    const auto list = report().read(3, OrderFilter(kPrompt));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 6u);
    EXPECT_EQ(list->rows[0].orderId, "123456789012345680");
    EXPECT_EQ(list->rows[0].itemId, "562843910235");
    EXPECT_EQ(list->rows[0].time, "2018-07-08 09:15:02");
    EXPECT_EQ(list->rows[4].title, "纸巾"); // the second worksheet follows the first
    // The states add up to the six orders: 2 + 2 + 1 + 1. The same wording is shown on the order
    // page, so a change to the label breaks the page's tests too.
    EXPECT_EQ(list->totals.label(),
              "总订单数：6  结算订单数：2  付款订单数：2  付款金额：155.69  失效订单数：1  "
              "成功订单数：1  预估总收入：31.63");
    EXPECT_EQ(lastLog(), "读取订单完成（2018-7-1 至 2018-7-30），共 6 条订单。");
    EXPECT_TRUE(tempIsEmpty());

    // One request is the whole conversation: both worksheets come in a single download, and the
    // session's cookie and user agent have to travel with it.
    const auto requests = alliance.fake().requests();
    ASSERT_EQ(requests.size(), 1u);
    const RecordedRequest& request = requests[0];
    EXPECT_EQ(request.path, "/report/getTbkPaymentDetails.json");
    EXPECT_EQ(request.param("startTime"), "2018-7-1");
    EXPECT_EQ(request.param("endTime"), "2018-7-30");
    EXPECT_EQ(request.param("queryType"), "1");
    EXPECT_EQ(request.param("spm"), "a219t.7664554.1998457203.59.7c0682cek7AmRP");
    EXPECT_NE(request.header("Cookie").find("cookie2=fake-session"), std::string::npos);
    EXPECT_EQ(request.header("User-Agent"), AllianceSession::kUserAgent);
}

TEST_F(OrderReportTest, TodaysOrdersAskForOneDayAndAPositionFiltersThem)
{
    // The dates go to the server, while the position is applied to the rows that come back: three
    // of the workbook's six belong to this PID.
    const auto list = report().read(0, OrderFilter("QQ群推广(mm_12_34_56)"));
    ASSERT_TRUE(list);
    EXPECT_EQ(alliance.fake().requests().at(0).param("startTime"), "2018-7-30");
    EXPECT_EQ(alliance.fake().requests().at(0).param("endTime"), "2018-7-30");
    ASSERT_EQ(list->rows.size(), 3u);
    // In cents, so 20.09 paid and 4.01 income.
    EXPECT_EQ(list->totals.paidCents, 2009);
    EXPECT_EQ(list->totals.incomeCents, 401);
}

TEST_F(OrderReportTest, WhatIsNoReportLeavesALogLineAndNothingBehind)
{
    const std::string workbook = fixture("order_report.xls");
    ASSERT_FALSE(workbook.empty());
    // The cases share one fixture and run in this order. The damaged report has to lift the expiry
    // set before it, or the expired answer would come again, and the stopped server comes last
    // because nothing starts it again.
    const struct {
        const char* name;
        std::function<void()> arrange;
        const char* log;
    } cases[] = {
        {"expired session", [&] { alliance.setExpired(true); },
         "读取订单失败：联盟返回的不是订单报表，联盟登录可能已经失效，请重新登录联盟后再读取！"},
        {"damaged report",
         [&] {
             alliance.setExpired(false);
             // Half the bytes still arrive as a download, so the failure comes from reading the
             // workbook and not from the session or the network.
             alliance.setOrderReport(workbook.substr(0, workbook.size() / 2));
         },
         "读取订单失败：订单报表已损坏（"},
        {"unreachable alliance", [&] { alliance.fake().stop(); },
         "读取订单失败：没有下载到订单报表，请检查网络后再读取！"},
    };
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_FALSE(report().read(1, OrderFilter(kPrompt))) << c.name;
        // Compared by its beginning, because the damaged report's line goes on after the bracket
        // with a detail that is not fixed here.
        EXPECT_TRUE(lastLog().starts_with(c.log)) << c.name << ": " << lastLog();
        EXPECT_TRUE(tempIsEmpty()) << c.name;
    }
}

TEST_F(OrderReportTest, AStoppedReadEndsQuietlyAndLeavesNothingBehind)
{
    std::stop_source stop;
    // Requested before the read begins, so the outcome does not depend on how quickly the fake
    // answers.
    stop.request_stop();
    const std::size_t logged = world.log.size();
    EXPECT_FALSE(report().read(3, OrderFilter(kPrompt), stop.get_token()));
    // A stop is the user's own wish: it counts neither as a success nor as a failure, and the log
    // must not grow by a line.
    EXPECT_EQ(world.log.size(), logged);
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(OrderReportTest, AReportThatCannotBeSavedIsToldAndNotRead)
{
    const fs::path missing = temp.path() / "gone";
    OrderReport toNowhere({world.services, world.session(), reader, clock, world.log, missing, world.settings,
                           api, world.platform.runtime});
    EXPECT_FALSE(toNowhere.read(3, OrderFilter(kPrompt)));
    EXPECT_TRUE(lastLog().starts_with("读取订单失败：订单报表无法保存到临时文件夹")) << lastLog();
}

// The second source: the open platform's order details, with 转链方式 on the current methods.
class OrderDetailsTest : public OrderReportTest {
protected:
    void SetUp() override
    {
        // The base fixture's constructor has already started the alliance and logged in; this adds
        // the gateway on top, before the test body runs.
        ASSERT_TRUE(gateway.start());
        // The gateway takes its time from the same constant as the client's clock, so the two
        // agree whatever day the test runs.
        gateway.setTimeSource([] { return DayClock::kNoonMillis; });
        world.services.topGateway = gateway.url();
        // Key and secret must equal the pair the gateway member is constructed with below; change
        // them together.
        world.services.topAppKey = "23456789";
        world.services.topAppSecret = "fedcba9876543210fedcba9876543210";
        world.settings.update([](Settings& s) {
            s.单选框_转链方式_文档 = false;
            s.单选框_转链方式_当前 = true;
            // Comes back as the session parameter of the order queries, where the paging test
            // looks for it.
            s.编辑框_ccess_token = "fake-session-value";
        });
    }

    // Amounts are decimal text and the adzone is the bare last number of a PID, such as 56 for
    // mm_12_34_56. The tests below show status 3 as settled, 12 as paid and 13 as invalid.
    FakeOrder order(std::string time, std::string id, int status, std::string paid, std::string income,
                    std::string adzone)
    {
        FakeOrder o;
        o.createTime = std::move(time);
        o.orderId = std::move(id);
        o.status = status;
        o.paidAmount = std::move(paid);
        o.estimatedIncome = std::move(income);
        o.adzoneId = std::move(adzone);
        return o;
    }
    std::vector<RecordedRequest> orderQueries()
    {
        // Keeps the order in which the gateway received the queries, so an index tells which
        // window and page was asked; calls of other methods are left out.
        std::vector<RecordedRequest> out;
        for (const RecordedRequest& r : gateway.fake().requests()) {
            if (r.param("method") == TopCurrentApi::kOrderDetails) {
                out.push_back(r);
            }
        }
        return out;
    }

    FakeTopGateway gateway{"23456789", "fedcba9876543210fedcba9876543210"};
};

TEST(OrderApiSourceTest, APeriodIsAskedThreeHoursAtATimeUpToNow)
{
    // Noon falls exactly on a window's edge, so midnight to 12:00 gives 12 / 3 = 4 windows and no
    // empty fifth. One second later a fifth window of a single second appears.
    const auto today = OrderApiSource::windows(DayClock::kNoonMillis, 0);
    ASSERT_EQ(today.size(), 4u);
    EXPECT_EQ(today[0].start, "2018-07-30 00:00:00");
    EXPECT_EQ(today[0].end, "2018-07-30 03:00:00");
    EXPECT_EQ(today[3].start, "2018-07-30 09:00:00");
    EXPECT_EQ(today[3].end, "2018-07-30 12:00:00");
    const auto month = OrderApiSource::windows(DayClock::kNoonMillis + 1000, 3);
    // The 29 full days from 1 to 29 July have 24 / 3 = 8 windows each, and 30 July has its four
    // plus the one-second rest: 232 + 5 = 237.
    ASSERT_EQ(month.size(), 29u * 8u + 5u);
    EXPECT_EQ(month.front().start, "2018-07-01 00:00:00");
    EXPECT_EQ(month.back().start, "2018-07-30 12:00:00");
    EXPECT_EQ(month.back().end, "2018-07-30 12:00:01");
}

TEST_F(OrderDetailsTest, OrdersComeFromTheOrderDetailsWindowByWindowAndPageByPage)
{
    for (int i = 0; i < 150; ++i) {
        gateway.addOrder(order("2018-07-30 01:00:00", std::to_string(1000 + i), 12, "0.1", "0.01", "56"));
    }
    gateway.addOrder(order("2018-07-30 10:30:00", "900", 3, "19.99", "4.00", "78"));
    gateway.addOrder(order("2018-07-30 11:00:00", "901", 13, "59.90", "11.98", "56"));
    gateway.addOrder(order("2018-07-29 23:59:59", "800", 14, "100.00", "20.00", "56")); // yesterday

    const std::int64_t started = world.platform.runtime.clock().nowMillis();
    const auto list = report().read(0, OrderFilter(kPrompt));
    // The queries are paced.
    EXPECT_EQ(world.platform.runtime.clock().nowMillis() - started, 4 * OrderApiSource::kQueryPauseMs);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 152u);
    EXPECT_EQ(list->rows[150].orderId, "900");
    EXPECT_EQ(list->rows[150].state, "订单结算");
    EXPECT_EQ(list->rows[150].positionId, "78");
    EXPECT_EQ(list->rows[151].state, "订单失效");
    EXPECT_EQ(list->totals.label(),
              "总订单数：152  结算订单数：1  付款订单数：150  付款金额：34.99  失效订单数：1  "
              "成功订单数：0  预估总收入：5.50");
    EXPECT_EQ(lastLog(), "读取订单完成（2018-7-30 至 2018-7-30，订单明细接口），共 152 条订单。");
    EXPECT_EQ(alliance.fake().requests().size(), 0u); // no report download

    const auto queries = orderQueries();
    ASSERT_EQ(queries.size(), 5u); // four windows, the first of two pages
    EXPECT_EQ(queries[1].param("page_no"), "2");
    EXPECT_EQ(queries[1].param("position_index"), "p1");
    EXPECT_EQ(queries[1].param("session"), "fake-session-value");

    // The chosen position's adzone filters them as exactly as a PID does.
    const auto mine = report().read(0, OrderFilter("微信群推广(mm_12_34_78)"));
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->rows.size(), 1u);
}

TEST_F(OrderDetailsTest, ARefusedQueryIsToldInPlainWordsAndShowsNothing)
{
    gateway.addOrder(order("2018-07-30 01:00:00", "1", 12, "0.1", "0.01", "56"));
    gateway.setRefusal(std::string(TopCurrentApi::kOrderDetails), FakeRefusal::RateLimited);
    // One order is waiting at the gateway, yet the refusal gives no list at all, so an incomplete
    // result is never shown as if it were the whole.
    EXPECT_FALSE(report().read(0, OrderFilter(kPrompt)));
    EXPECT_EQ(
        lastLog(),
        "读取订单失败：订单明细被开放平台拒绝：调用太频繁，已被限流，请稍后再试，或加大发送之间的等待时间！");
    // Lifted first, so that the second message can come only from the missing permission and not
    // from the rate limit.
    gateway.clearRefusals();
    gateway.setMethodAllowed(std::string(TopCurrentApi::kOrderDetails), false);
    EXPECT_FALSE(report().read(0, OrderFilter(kPrompt)));
    EXPECT_THAT(lastLog(), ::testing::HasSubstr("应用没有这个接口的权限"));
}

// A read the platform does not let finish shows what it read, and says what is missing.
TEST_F(OrderDetailsTest, AReadThatCannotFinishKeepsWhatItReadAndSaysWhatIsMissing)
{
    const std::string cut = "读取订单：订单明细接口 2018-07-30 00:00:00 起三小时的订单没有读完（页数超过 100 "
                            "页，或下一页没有订单）！";
    const auto done = [](int orders) {
        return "读取订单完成（2018-7-30 至 2018-7-30，订单明细接口），共 " + std::to_string(orders) +
               " 条订单。";
    };
    const struct {
        const char* name;
        std::function<void(FakeTopGateway&)> setUp;
        std::size_t rows;
        std::size_t queries;
        std::string line; // logged
        std::string last; // the last line
    } cases[] = {
        {"refused after two windows",
         [](FakeTopGateway& g) {
             g.refuseAfter(std::string(TopCurrentApi::kOrderDetails), 2, FakeRefusal::RateLimited);
         },
         2, 3, "",
         "读取订单没有读完（订单明细接口）：订单明细被开放平台拒绝：调用太频繁，已被限流，请稍后再试，"
         "或加大发送之间的等待时间！ 已列出 2018-07-30 06:00:00 之前的 2 条订单。"},
        {"a next page promised for ever", [](FakeTopGateway& g) { g.setOrderPagesEndless(true); }, 2,
         2 + 2 + 1 + 1, cut, done(2)},
        {"more pages than a window may have",
         [this](FakeTopGateway& g) {
             for (int i = 0; i < 100 * TopCurrentApi::kOrderPageSize; ++i)
                 g.addOrder(order("2018-07-30 02:00:00", std::to_string(5000 + i), 12, "1", "0.1", "56"));
         },
         100 * TopCurrentApi::kOrderPageSize + 1, 100 + 3, cut,
         done(100 * TopCurrentApi::kOrderPageSize + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTopGateway own{"23456789", "fedcba9876543210fedcba9876543210"};
        ASSERT_TRUE(own.start());
        own.setTimeSource([] { return DayClock::kNoonMillis; });
        world.services.topGateway = own.url();
        own.addOrder(order("2018-07-30 01:00:00", "1", 12, "0.1", "0.01", "56"));
        own.addOrder(order("2018-07-30 04:00:00", "2", 12, "0.1", "0.01", "56"));
        c.setUp(own);
        const auto list = report().read(0, OrderFilter(kPrompt));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->rows.size(), c.rows);
        EXPECT_EQ(own.fake().count(FakeTopGateway::kPath), c.queries);
        if (!c.line.empty()) {
            EXPECT_THAT(world.logTexts(), ::testing::Contains(c.line));
        }
        EXPECT_EQ(lastLog(), c.last);
    }
}

} // namespace
