#include "tools/OrderReport.h"
#include "affiliate/AffiliateWorld.h"
#include "fakes/FakeAlliance.h"
#include "platform/freexl/FreexlWorkbookReader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

constexpr const char* kPrompt = "如果需要通过推广位查看订单，请选择推广位PID！";

std::string fixture(const char* name)
{
    std::ifstream in(fs::path(XD_FIXTURES) / "orders" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// 2018-7-30, all day.
class DayClock : public Clock {
public:
    std::int64_t nowMillis() const override { return 0; }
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
    OrderReportTest()
    {
        EXPECT_TRUE(alliance.start());
        world.services.alliancePublisherBase = alliance.baseUrl();
        world.session().onLoginResult(alliance.loginPayload());
    }

    OrderReport report()
    {
        return OrderReport({world.services, world.session(), reader, clock, world.log, temp.path()});
    }

    bool tempIsEmpty() const { return fs::is_empty(temp.path()); }
    std::string lastLog() const
    {
        const auto texts = world.logTexts();
        return texts.empty() ? std::string() : texts.back();
    }

    FakeAlliance alliance;
    AffiliateWorld world;
    DayClock clock;
    FreexlWorkbookReader reader;
    TempDir temp;
};

TEST_F(OrderReportTest, ReadsTheReportOfThePeriodWithItsTotals)
{
    const auto list = report().read(3, OrderFilter(kPrompt));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->rows.size(), 6u);
    EXPECT_EQ(list->rows[0].orderId, "123456789012345680");
    EXPECT_EQ(list->rows[0].itemId, "562843910235");
    EXPECT_EQ(list->rows[0].time, "2018-07-08 09:15:02");
    EXPECT_EQ(list->rows[4].title, "纸巾"); // the second worksheet follows the first
    EXPECT_EQ(list->totals.label(),
              "总订单数：6  结算订单数：2  付款订单数：2  付款金额：155.69  失效订单数：1  "
              "成功订单数：1  预估总收入：31.63");
    EXPECT_EQ(lastLog(), "读取订单完成（2018-7-1 至 2018-7-30），共 6 条订单。");
    EXPECT_TRUE(tempIsEmpty());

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
    const auto list = report().read(0, OrderFilter("QQ群推广(mm_12_34_56)"));
    ASSERT_TRUE(list);
    EXPECT_EQ(alliance.fake().requests().at(0).param("startTime"), "2018-7-30");
    EXPECT_EQ(alliance.fake().requests().at(0).param("endTime"), "2018-7-30");
    ASSERT_EQ(list->rows.size(), 3u);
    EXPECT_EQ(list->totals.paidCents, 2009);
    EXPECT_EQ(list->totals.incomeCents, 401);
}

TEST_F(OrderReportTest, WhatIsNoReportLeavesALogLineAndNothingBehind)
{
    const std::string workbook = fixture("order_report.xls");
    ASSERT_FALSE(workbook.empty());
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
             alliance.setOrderReport(workbook.substr(0, workbook.size() / 2));
         },
         "读取订单失败：订单报表已损坏（"},
        {"unreachable alliance", [&] { alliance.fake().stop(); },
         "读取订单失败：没有下载到订单报表，请检查网络后再读取！"},
    };
    for (const auto& c : cases) {
        c.arrange();
        EXPECT_FALSE(report().read(1, OrderFilter(kPrompt))) << c.name;
        EXPECT_TRUE(lastLog().starts_with(c.log)) << c.name << ": " << lastLog();
        EXPECT_TRUE(tempIsEmpty()) << c.name;
    }
}

TEST_F(OrderReportTest, AStoppedReadEndsQuietlyAndLeavesNothingBehind)
{
    std::stop_source stop;
    stop.request_stop();
    const std::size_t logged = world.log.size();
    EXPECT_FALSE(report().read(3, OrderFilter(kPrompt), stop.get_token()));
    EXPECT_EQ(world.log.size(), logged);
    EXPECT_TRUE(tempIsEmpty());
}

TEST_F(OrderReportTest, AReportThatCannotBeSavedIsToldAndNotRead)
{
    const fs::path missing = temp.path() / "gone";
    OrderReport toNowhere({world.services, world.session(), reader, clock, world.log, missing});
    EXPECT_FALSE(toNowhere.read(3, OrderFilter(kPrompt)));
    EXPECT_TRUE(lastLog().starts_with("读取订单失败：订单报表无法保存到临时文件夹")) << lastLog();
}

} // namespace
