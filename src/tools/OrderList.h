#pragma once

#include "platform/WorkbookReader.h"
#include "tools/OrderFilter.h"
#include "tools/OrderRow.h"
#include "tools/OrderTotals.h"

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// The orders of one report that the filter takes, in the report's order, with their totals.
struct OrderList {
    std::vector<OrderRow> rows;
    OrderTotals totals;

    // Every worksheet in turn, each without its heading row; a row without any text is no order.
    static OrderList fromSheets(const std::vector<Worksheet>& sheets, const OrderFilter& filter);
    // Orders that came as rows already (the open platform's order details).
    static OrderList fromRows(std::vector<OrderRow> rows, const OrderFilter& filter);
    // The first row whose 订单号 is orderId.
    std::optional<std::size_t> find(std::string_view orderId) const;
};
