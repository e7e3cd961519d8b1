#pragma once

#include "tools/OrderRow.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The running totals of a list of orders. Amounts are summed in cents; an order that became
// invalid counts, but adds nothing to the paid amount or the estimated income.
struct OrderTotals {
    // What 标签_订单 shows before the first read.
    static constexpr std::string_view kInitialLabel = "订单数：0 结算：0 付款：0 失效：0 成功：0 收入：0";

    std::size_t orders = 0;
    std::size_t settled = 0;
    std::size_t paid = 0;
    std::size_t invalid = 0;
    std::size_t successful = 0;
    std::int64_t paidCents = 0;
    std::int64_t incomeCents = 0;

    void add(const OrderRow& row);
    // 标签_订单 after a read, the amounts with two decimals.
    std::string label() const;

    bool operator==(const OrderTotals&) const = default;
};
