#include "tools/OrderPeriod.h"

#include <chrono>

namespace {

constexpr std::array<int, OrderPeriod::kItems.size()> kDaysBack = {0, 6, 14, 29};

std::string dateText(const std::chrono::year_month_day& day)
{
    return std::to_string(static_cast<int>(day.year())) + "-" +
           std::to_string(static_cast<unsigned>(day.month())) + "-" +
           std::to_string(static_cast<unsigned>(day.day()));
}

} // namespace

int OrderPeriod::daysBack(int index)
{
    return index >= 0 && static_cast<std::size_t>(index) < kDaysBack.size()
               ? kDaysBack[static_cast<std::size_t>(index)]
               : 0;
}

OrderPeriod::Dates OrderPeriod::dates(const LocalDateTime& today, int index)
{
    using namespace std::chrono;
    const year_month_day end{year{today.year}, month{static_cast<unsigned>(today.month)},
                             day{static_cast<unsigned>(today.day)}};
    const year_month_day start{sys_days{end} - days{daysBack(index)}};
    return {dateText(start), dateText(end)};
}
