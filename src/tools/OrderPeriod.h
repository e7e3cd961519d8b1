#pragma once

#include "platform/Clock.h"

#include <array>
#include <string>
#include <string_view>

// The periods of 组合框_订单天数: each ends today and starts some days before.
namespace OrderPeriod {

inline constexpr std::array<std::string_view, 4> kItems = {"今日订单", "七天订单", "十五天订单",
                                                           "三十天订单"};

struct Dates {
    std::string start;
    std::string end;
};

// How many days before today the period at index starts; an unknown index counts as today.
int daysBack(int index);
// The period's first and last day, written as year-month-day without leading zeros (2018-7-8).
Dates dates(const LocalDateTime& today, int index);

} // namespace OrderPeriod
