#include "tools/OrderList.h"

#include <algorithm>

namespace {

bool blank(const std::vector<std::string>& cells)
{
    return std::all_of(cells.begin(), cells.end(), [](const std::string& cell) {
        return cell.find_first_not_of(" \t") == std::string::npos;
    });
}

OrderRow toOrder(const std::vector<std::string>& cells)
{
    OrderRow row;
    for (const auto& source : OrderColumns::kSources) {
        if (source.reportColumn < cells.size()) {
            row.*source.field = cells[source.reportColumn];
        }
    }
    return row;
}

} // namespace

OrderList OrderList::fromSheets(const std::vector<Worksheet>& sheets, const OrderFilter& filter)
{
    OrderList list;
    for (const Worksheet& sheet : sheets) {
        for (std::size_t i = 1; i < sheet.rows.size(); ++i) {
            if (blank(sheet.rows[i])) {
                continue;
            }
            OrderRow row = toOrder(sheet.rows[i]);
            if (filter.takes(row)) {
                list.totals.add(row);
                list.rows.push_back(std::move(row));
            }
        }
    }
    return list;
}

OrderList OrderList::fromRows(std::vector<OrderRow> rows, const OrderFilter& filter)
{
    OrderList list;
    for (OrderRow& row : rows) {
        if (filter.takes(row)) {
            list.totals.add(row);
            list.rows.push_back(std::move(row));
        }
    }
    return list;
}

std::optional<std::size_t> OrderList::find(std::string_view orderId) const
{
    const auto found =
        std::find_if(rows.begin(), rows.end(), [&](const OrderRow& row) { return row.orderId == orderId; });
    if (found == rows.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(found - rows.begin());
}
