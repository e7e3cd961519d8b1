#pragma once

#include "tools/OrderRow.h"

#include <string>
#include <string_view>

// The promotion-position filter of the order list (组合框_订单PID). The report names a position
// by its PID or by its adzone number alone; either must match the chosen PID exactly, so the
// orders of mm_1_2_3 never count under mm_1_2_33.
class OrderFilter {
public:
    // chosen: the list's text, a position shown as name + "(" + pid + ")"; its prompt or an
    // empty text takes every order.
    explicit OrderFilter(std::string_view chosen);

    bool takesAll() const { return m_pid.empty(); }
    bool takes(const OrderRow& row) const;

    // The PID a list entry carries (the text between its last brackets), or the text itself.
    static std::string pidOf(std::string_view entry);
    // Whether the report's 推广位ID names the position pid.
    static bool names(std::string_view positionId, std::string_view pid);

private:
    std::string m_pid;
};
