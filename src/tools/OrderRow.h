#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

// One order of the alliance's report, as the order list shows it; every value is the cell's text.
struct OrderRow {
    std::string time;            // 订单时间
    std::string orderId;         // 订单号
    std::string itemId;          // 商品ＩＤ
    std::string title;           // 商品标题
    std::string state;           // 订单状态
    std::string incomeRate;      // 收入比率
    std::string shareRate;       // 分成比率
    std::string paidAmount;      // 付款金额
    std::string estimatedIncome; // 预估收入
    std::string positionId;      // 推广位ID

    bool operator==(const OrderRow&) const = default;
};

namespace OrderColumns {

// The list's column titles; the first is the running number.
inline constexpr std::array<std::string_view, 11> kTitles = {"序号",     "订单时间", "订单号",   "商品ＩＤ",
                                                             "商品标题", "订单状态", "收入比率", "分成比率",
                                                             "付款金额", "预估收入", "推广位ID"};

// The report's column (0-based) behind each field of OrderRow, in the list's order.
struct Source {
    std::string OrderRow::*field;
    std::size_t reportColumn;
};
inline constexpr std::array<Source, 10> kSources = {{
    {&OrderRow::time, 0},
    {&OrderRow::orderId, 24},
    {&OrderRow::itemId, 3},
    {&OrderRow::title, 2},
    {&OrderRow::state, 8},
    {&OrderRow::incomeRate, 10},
    {&OrderRow::shareRate, 11},
    {&OrderRow::paidAmount, 12},
    {&OrderRow::estimatedIncome, 13},
    {&OrderRow::positionId, 28},
}};

} // namespace OrderColumns

// The states the totals count.
namespace OrderStates {
inline constexpr std::string_view kSettled = "订单结算";
inline constexpr std::string_view kPaid = "订单付款";
inline constexpr std::string_view kInvalid = "订单失效";
inline constexpr std::string_view kSuccessful = "订单成功";
} // namespace OrderStates
