/*
 * Checks the calculations behind the order report on hand-made data, without a network, a workbook
 * file or a window. Worksheet rows pass through an OrderFilter into an OrderList, which keeps the
 * rows and adds them to its OrderTotals; PositionEarnings then groups the same rows by position
 * and joins them with the groups that post there. Dates and amounts are tested on their own first,
 * since the lists build on them. Amounts are whole cents throughout, and a position counts as
 * equal only when its full PID or its adzone number agrees.
 */
#include "channels/GroupLists.h"
#include "settings/Settings.h"
#include "tools/Money.h"
#include "tools/OrderFilter.h"
#include "tools/OrderList.h"
#include "tools/OrderPeriod.h"
#include "tools/OrderTotals.h"
#include "tools/PositionEarnings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Contains no PID, so a filter made from it lets every order through.
constexpr const char* kPrompt = "如果需要通过推广位查看订单，请选择推广位PID！";

// The hour is 23, so the period cases also show that a late hour does not push a date into the
// next day.
LocalDateTime day(int year, int month, int dayOfMonth)
{
    LocalDateTime t;
    t.year = year;
    t.month = month;
    t.day = dayOfMonth;
    t.hour = 23;
    return t;
}

// A report row: the report's 30 columns, the used ones filled.
std::vector<std::string> reportRow(const std::string& orderId, const std::string& state,
                                   const std::string& paid, const std::string& income,
                                   const std::string& position)
{
    // The indexes are the columns OrderList::fromSheets reads, so they have to change together
    // with it. The title and the item ID are made from the order ID: order "1" becomes 商品1 and
    // 56301, which lets a test see that the cells of one row stay together.
    std::vector<std::string> cells(30);
    cells[0] = "2018-07-08 09:15:02";
    cells[2] = "商品" + orderId;
    cells[3] = "5630" + orderId;
    cells[8] = state;
    cells[10] = "20.00 %";
    cells[11] = "100.00 %";
    cells[12] = paid;
    cells[13] = income;
    cells[24] = orderId;
    cells[28] = position;
    return cells;
}

// The first row is a heading, which fromSheets has to leave out on each sheet and not just on the
// first.
Worksheet sheet(std::vector<std::vector<std::string>> orders)
{
    Worksheet ws{"Page1", {std::vector<std::string>(30, "标题")}};
    for (auto& order : orders) {
        ws.rows.push_back(std::move(order));
    }
    return ws;
}

TEST(OrderPeriodTest, EachPeriodEndsTodayAndStartsItsDaysBefore)
{
    // Today counts as one of the days, so thirty days go back 29: from 30 July to 1 July. Likewise
    // seven days go back 6, to 24 July, and fifteen go back 14, from 10 January to 27 December.
    // Months and days are written without a leading zero.
    const struct {
        LocalDateTime today;
        int period;
        const char* start;
        const char* end;
    } cases[] = {
        {day(2018, 7, 8), 0, "2018-7-8", "2018-7-8"}, // 今日订单: one day
        {day(2018, 7, 30), 3, "2018-7-1", "2018-7-30"},   {day(2018, 7, 30), 1, "2018-7-24", "2018-7-30"},
        {day(2018, 1, 10), 2, "2017-12-27", "2018-1-10"}, // across the year
        {day(2016, 3, 1), 3, "2016-2-1", "2016-3-1"},     // through a leap February
        {day(2018, 7, 8), 7, "2018-7-8", "2018-7-8"},     // no such period: today
    };
    for (const auto& c : cases) {
        const OrderPeriod::Dates dates = OrderPeriod::dates(c.today, c.period);
        EXPECT_EQ(dates.start, c.start) << c.period;
        EXPECT_EQ(dates.end, c.end) << c.period;
    }
}

TEST(MoneyTest, AmountsReadAndShowInWholeCents)
{
    // The third decimal decides the rounding: 0.125 becomes 13 cents, 0.1249 becomes 12 and 0.005
    // becomes 1. Spaces around the number are ignored, while an exponent, a unit or a second point
    // makes the text no amount. That gives an empty result, which is not the same as zero.
    const struct {
        const char* text;
        std::optional<std::int64_t> cents;
    } cases[] = {
        {"19.99", 1999}, {"0.1", 10},    {"100", 10000}, {" 4.5 ", 450}, {"-3.2", -320}, {".5", 50},
        {"0.125", 13},   {"0.1249", 12}, {"", {}},       {"--", {}},     {"1e3", {}},    {"12元", {}},
        {"-", {}},       {"1.2.3", {}},  {"+7", 700},    {"0.005", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Money::parseCents(c.text), c.cents) << c.text;
    }
    EXPECT_EQ(Money::format(1999), "19.99");
    EXPECT_EQ(Money::format(5), "0.05");
    // Below one whole unit the sign needs care: -5 / 100 is 0 in integer arithmetic, and the minus
    // would be lost with it.
    EXPECT_EQ(Money::format(-5), "-0.05");
    EXPECT_EQ(Money::format(0), "0.00");
}

TEST(OrderTotalsTest, AThousandOrdersOfOneDimeSumToExactlyOneHundred)
{
    OrderTotals totals;
    OrderRow row;
    row.state = "订单付款";
    row.paidAmount = "0.1";
    row.estimatedIncome = "0.01";
    // The same row is added a thousand times and counted each time; the totals do not look for
    // repeated orders. 1000 × 10 cents is exactly 10000, where adding 0.1 as a binary fraction
    // would drift.
    for (int i = 0; i < 1000; ++i) {
        totals.add(row);
    }
    EXPECT_EQ(totals.paidCents, 10000);
    EXPECT_EQ(totals.incomeCents, 1000);
    EXPECT_EQ(totals.label(),
              "总订单数：1000  结算订单数：0  付款订单数：1000  付款金额：100.00  失效订单数：0  "
              "成功订单数：0  预估总收入：10.00");
}

TEST(OrderListTest, ReadsEveryWorksheetInTurnWithoutHeadingsAndCountsEachState)
{
    // The sheets hold four full orders, one blank row and one row with a single cell. The blank
    // row is dropped and the short one kept, which makes five.
    const std::vector<Worksheet> sheets = {
        sheet({reportRow("1", "订单结算", "19.99", "4", "mm_12_34_56"),
               reportRow("2", "订单付款", "0.1", "0.02", "mm_12_34_78"),
               std::vector<std::string>(30), // a blank row is no order
               reportRow("3", "订单失效", "59.9", "11.98", "mm_12_34_56")}),
        sheet({reportRow("4", "订单成功", "100", "20.5", "mm_12_34_5"), {"短行"}}),
    };
    const OrderList list = OrderList::fromSheets(sheets, OrderFilter(kPrompt));
    ASSERT_EQ(list.rows.size(), 5u);
    EXPECT_EQ(list.rows[3].orderId, "4"); // the second sheet numbers on
    EXPECT_EQ(list.rows[0].itemId, "56301");
    EXPECT_EQ(list.rows[0].title, "商品1");
    EXPECT_EQ(list.rows[0].time, "2018-07-08 09:15:02");
    EXPECT_EQ(list.rows[0].incomeRate, "20.00 %");
    EXPECT_EQ(list.rows[0].shareRate, "100.00 %");
    EXPECT_EQ(list.rows[0].positionId, "mm_12_34_56");
    EXPECT_EQ(list.rows[4].time, "短行"); // a short row keeps what it has
    EXPECT_EQ(list.rows[4].orderId, "");
    // The short row counts as an order but has no state, so the four states add up to 4 and not to
    // 5.
    EXPECT_EQ(list.totals.orders, 5u);
    EXPECT_EQ(list.totals.settled, 1u);
    EXPECT_EQ(list.totals.paid, 1u);
    EXPECT_EQ(list.totals.invalid, 1u);
    EXPECT_EQ(list.totals.successful, 1u);
    EXPECT_EQ(list.totals.paidCents, 1999 + 10 + 10000); // the invalid order adds nothing
    EXPECT_EQ(list.totals.incomeCents, 400 + 2 + 2050);
    // The result is the zero-based index into rows, so order "3" is found at 2.
    EXPECT_EQ(list.find("3"), 2u);
    EXPECT_EQ(list.find("9"), std::nullopt);
    // An empty number is compared like any other and meets the short row, whose order ID is empty.
    EXPECT_EQ(list.find(""), 4u);
}

TEST(OrderListTest, OnlyInvalidOrdersShowNoAmounts)
{
    // The rows do carry amounts, 29.90 and 9.90, so the zeros below come from the state and not
    // from missing cells.
    const OrderList list =
        OrderList::fromSheets({sheet({reportRow("1", "订单失效", "29.9", "5.98", "mm_12_34_56"),
                                      reportRow("2", "订单失效", "9.9", "1.98", "mm_12_34_78")})},
                              OrderFilter(kPrompt));
    EXPECT_EQ(list.totals.invalid, 2u);
    EXPECT_EQ(list.totals.label(),
              "总订单数：2  结算订单数：0  付款订单数：0  付款金额：0.00  失效订单数：2  "
              "成功订单数：0  预估总收入：0.00");
}

TEST(OrderListTest, AChosenPositionListsAndCountsOnlyItsOwnOrders)
{
    // mm_12_34_5 is the beginning of mm_12_34_56, so comparing by prefix or by a contained text
    // would wrongly take order 3.
    const std::vector<Worksheet> sheets = {
        sheet({reportRow("1", "订单结算", "19.99", "4", "mm_12_34_56"),
               reportRow("2", "订单付款", "0.1", "0.02", "mm_12_34_78"),
               reportRow("3", "订单成功", "100", "20.5", "mm_12_34_5")}),
        sheet({reportRow("4", "订单付款", "0.1", "0.01", "mm_12_34_56")}),
    };
    const OrderList list = OrderList::fromSheets(sheets, OrderFilter("QQ群推广(mm_12_34_56)"));
    ASSERT_EQ(list.rows.size(), 2u);
    EXPECT_EQ(list.rows[0].orderId, "1");
    EXPECT_EQ(list.rows[1].orderId, "4");
    // 19.99 from the first sheet and 0.10 from the second: the totals cover the rows that passed
    // the filter, on both sheets.
    EXPECT_EQ(list.totals.paidCents, 2009);
    EXPECT_EQ(list.totals.successful, 0u); // mm_12_34_5's order is not mm_12_34_56's
}

TEST(OrderFilterTest, APositionMatchesItsPidOrItsAdzoneExactly)
{
    // From QQ群推广(mm_12_34_56) the filter takes the PID mm_12_34_56 and its last number, 56. An
    // order passes if its position, without surrounding spaces, equals one of the two. A choice
    // without a PID takes every order, even one with no position, while a chosen PID refuses an
    // order whose position is empty.
    const struct {
        const char* chosen;
        const char* positionId;
        bool taken;
    } cases[] = {
        {kPrompt, "mm_1_2_3", true},
        {kPrompt, "", true},
        {"", "anything", true},
        {"QQ群推广(mm_12_34_56)", "mm_12_34_56", true},
        {"QQ群推广(mm_12_34_56)", " mm_12_34_56 ", true},
        {"QQ群推广(mm_12_34_56)", "56", true}, // the report may name the adzone alone
        {"QQ群推广(mm_12_34_56)", "mm_12_34_5", false},
        {"QQ群推广(mm_12_34_56)", "5", false},
        {"QQ群推广(mm_12_34_56)", "mm_12_34_567", false},
        {"QQ群推广(mm_12_34_56)", "", false},
        {"QQ群推广(mm_12_34_56)", "QQ群推广", false},
        {"双11(主)(mm_1_2_33)", "mm_1_2_33", true}, // brackets in the name
        {"双11(主)(mm_1_2_33)", "mm_1_2_3", false},
        {"mm_1_2_33", "33", true}, // a bare PID
    };
    for (const auto& c : cases) {
        OrderRow row;
        row.positionId = c.positionId;
        EXPECT_EQ(OrderFilter(c.chosen).takes(row), c.taken) << c.chosen << " / " << c.positionId;
    }
}

TEST(PositionEarningsTest, EachPositionShowsItsTotalsAndTheGroupsPostingWithIt)
{
    GroupLists lists;
    lists.qq().append("特价1群");
    lists.qq().append("特价2群");
    // Index 1 is the second QQ group, 特价2群. It gets a PID of its own, while 特价1群 has none and
    // falls back to the channel's default.
    lists.qq().setPid(1, "微信群推广(mm_12_34_78)");
    lists.weChat().append("省钱群");
    lists.mobileTaobao().append("手淘群A", "9001");
    Settings settings;
    settings.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)";
    settings.组合框_pid微信群 = "微信群推广(mm_12_34_78)";
    // The prompt is no PID, so 手淘群A has no position to post with and appears in none of the lists
    // below.
    settings.组合框_pid手淘群 = "请选择手淘群PID！";
    settings.选择框_分群PID = true;

    // Order 2 names its position by the adzone alone. Order 4 ends in the same adzone as order 1
    // but belongs to another member, so it has to form a position of its own.
    const OrderList list =
        OrderList::fromSheets({sheet({reportRow("1", "订单结算", "19.99", "4", "mm_12_34_56"),
                                      reportRow("2", "订单付款", "0.1", "0.02", "78"),
                                      reportRow("3", "订单失效", "59.9", "11.98", "mm_12_34_56"),
                                      reportRow("4", "订单付款", "5", "1", "mm_99_34_56")})},
                              OrderFilter(kPrompt));
    // The positions come out here in the order in which their first orders appear.
    const auto positions = PositionEarnings::of(list.rows, PositionEarnings::groupPositions(lists, settings));
    ASSERT_EQ(positions.size(), 3u);
    EXPECT_EQ(positions[0].positionId, "mm_12_34_56");
    EXPECT_EQ(positions[0].totals.orders, 2u);
    // The position has two orders, but the invalid one leaves just the 19.99 of order 1.
    EXPECT_EQ(positions[0].totals.paidCents, 1999);
    EXPECT_EQ(positions[0].groups, std::vector<std::string>{"QQ群：特价1群"});
    EXPECT_EQ(positions[1].positionId, "78");
    EXPECT_EQ(positions[1].totals.incomeCents, 2);
    // The position is written as 78 in the report and as mm_12_34_78 in the settings; the adzone
    // joins them, and groups of two channels meet in one entry.
    EXPECT_EQ(positions[1].groups, (std::vector<std::string>{"QQ群：特价2群", "微信群：省钱群"}));
    EXPECT_TRUE(positions[2].groups.empty()); // another member's position

    // Without 分群PID every group posts with its channel's default.
    settings.选择框_分群PID = false;
    // The orders are the same as before; only the assignment of the groups is worked out again.
    // 特价2群 still has its own PID stored, but with the option off it is ignored, and the group
    // moves to the QQ default.
    const auto defaults = PositionEarnings::of(list.rows, PositionEarnings::groupPositions(lists, settings));
    EXPECT_EQ(defaults[0].groups, (std::vector<std::string>{"QQ群：特价1群", "QQ群：特价2群"}));
    EXPECT_EQ(defaults[1].groups, std::vector<std::string>{"微信群：省钱群"});
}

} // namespace
