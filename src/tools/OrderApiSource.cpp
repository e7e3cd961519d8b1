#include "tools/OrderApiSource.h"

#include "platform/Clock.h"
#include "platform/Waiter.h"
#include "tools/OrderPeriod.h"

#include <array>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;
constexpr std::int64_t kDaySeconds = 86400;

std::tm beijing(std::int64_t beijingSeconds)
{
    const auto seconds = static_cast<std::time_t>(beijingSeconds);
    std::tm t{};
    gmtime_r(&seconds, &t);
    return t;
}

std::string stamp(std::int64_t beijingSeconds)
{
    const std::tm t = beijing(beijingSeconds);
    std::array<char, 80> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text.data();
}

std::string day(std::int64_t beijingSeconds)
{
    const std::tm t = beijing(beijingSeconds);
    return std::to_string(t.tm_year + 1900) + "-" + std::to_string(t.tm_mon + 1) + "-" +
           std::to_string(t.tm_mday);
}

std::int64_t beijingNow(std::int64_t nowMillis)
{
    return nowMillis / 1000 + kBeijingOffsetSeconds;
}

std::int64_t periodStart(std::int64_t now, int periodIndex)
{
    return now - now % kDaySeconds - OrderPeriod::daysBack(periodIndex) * kDaySeconds;
}

std::string stateText(std::string_view status)
{
    if (status == "3") {
        return std::string(OrderStates::kSettled);
    }
    if (status == "12") {
        return std::string(OrderStates::kPaid);
    }
    if (status == "13") {
        return std::string(OrderStates::kInvalid);
    }
    if (status == "14") {
        return std::string(OrderStates::kSuccessful);
    }
    return status == "11" ? "拍下未付款" : std::string(status);
}

} // namespace

OrderApiSource::OrderApiSource(const TopApiClient& api, const Clock& clock) : m_api(api), m_clock(clock) {}

std::vector<OrderApiSource::Window> OrderApiSource::windows(std::int64_t nowMillis, int periodIndex)
{
    const std::int64_t now = beijingNow(nowMillis);
    std::vector<Window> out;
    for (std::int64_t at = periodStart(now, periodIndex); at < now; at += kWindowSeconds) {
        out.push_back({stamp(at), stamp(std::min(at + kWindowSeconds, now))});
    }
    return out;
}

OrderRow OrderApiSource::toRow(const TopCurrentApi::Order& order)
{
    OrderRow row;
    row.time = order.createTime;
    row.orderId = order.orderId;
    row.itemId = order.itemId;
    row.title = order.title;
    row.state = stateText(order.status);
    row.incomeRate = order.incomeRate;
    row.shareRate = order.shareRate;
    row.paidAmount = order.paidAmount;
    row.estimatedIncome = order.estimatedIncome;
    row.positionId = order.adzoneId;
    return row;
}

OrderApiSource::Result OrderApiSource::read(int periodIndex, std::string_view session, Waiter& waiter) const
{
    const std::int64_t nowMillis = m_clock.nowMillis();
    Result result;
    result.firstDay = day(periodStart(beijingNow(nowMillis), periodIndex));
    result.lastDay = day(beijingNow(nowMillis));
    const TopCurrentApi api(m_api);
    bool first = true;
    for (const Window& window : windows(nowMillis, periodIndex)) {
        TopCurrentApi::OrderQuery query{window.start, window.end, 1, {}};
        for (;; ++query.pageNo) {
            if (!first && !waiter.wait(kQueryPauseMs)) {
                return result;
            }
            first = false;
            const TopCurrentApi::OrderPage page =
                TopCurrentApi::parseOrders(api.orderDetails(query, session, waiter.stopToken()));
            if (waiter.stopRequested()) {
                return result;
            }
            if (page.refusal.refused()) {
                result.refusal = page.refusal;
                result.refusedAt = window.start;
                return result;
            }
            for (const TopCurrentApi::Order& order : page.orders) {
                result.rows.push_back(toRow(order));
            }
            if (!page.hasNext) {
                break;
            }
            if (page.orders.empty() || query.pageNo >= kMaxPagesPerWindow) {
                result.cutWindows.push_back(window.start);
                break;
            }
            query.positionIndex = page.positionIndex;
        }
    }
    return result;
}
