#include "tools/OrderTotals.h"

#include "tools/Money.h"

void OrderTotals::add(const OrderRow& row)
{
    ++orders;
    if (row.state == OrderStates::kSettled) {
        ++settled;
    } else if (row.state == OrderStates::kPaid) {
        ++paid;
    } else if (row.state == OrderStates::kInvalid) {
        ++invalid;
    } else if (row.state == OrderStates::kSuccessful) {
        ++successful;
    }
    if (row.state != OrderStates::kInvalid) {
        // A cell that holds no amount adds nothing.
        paidCents += Money::parseCents(row.paidAmount).value_or(0);
        incomeCents += Money::parseCents(row.estimatedIncome).value_or(0);
    }
}

std::string OrderTotals::label() const
{
    return "总订单数：" + std::to_string(orders) + "  结算订单数：" + std::to_string(settled) +
           "  付款订单数：" + std::to_string(paid) + "  付款金额：" + Money::format(paidCents) +
           "  失效订单数：" + std::to_string(invalid) + "  成功订单数：" + std::to_string(successful) +
           "  预估总收入：" + Money::format(incomeCents);
}
