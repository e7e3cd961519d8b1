#pragma once

#include "affiliate/TopCurrentApi.h"
#include "tools/OrderRow.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Clock;
class TopApiClient;
class Waiter;

// The orders of a period through the open platform's order details, the second source of the
// order list beside the alliance's report: the period is asked three hours at a time (the most a
// query may span), each window page by page. Thirty days are some 240 queries: they are paced, so
// the platform does not turn a read down for calling too often, and a window's pages are capped,
// so an answer that always promises a next page cannot keep the read going.
class OrderApiSource {
public:
    static constexpr std::int64_t kWindowSeconds = 3 * 3600;
    static constexpr std::int64_t kQueryPauseMs = 500;
    static constexpr int kMaxPagesPerWindow = 100;

    struct Window {
        std::string start; // Beijing time, "2018-07-30 00:00:00"
        std::string end;
    };
    struct Result {
        std::vector<OrderRow> rows; // by window, in the platform's order
        // Set when a query was turned down; rows then hold what the queries before it gave,
        // the orders before refusedAt (the start of the refused query's window).
        TopRefusal refusal;
        std::string refusedAt;
        // The starts of the windows whose pages were not all read (too many, or a promised next
        // page that held no orders).
        std::vector<std::string> cutWindows;
        std::string firstDay; // the period's days, "2018-7-1"
        std::string lastDay;
    };

    OrderApiSource(const TopApiClient& api, const Clock& clock);

    // The period at periodIndex (组合框_订单天数), its days counted in Beijing time. The pauses
    // between queries are waiter's; a stop ends the read at the next query.
    Result read(int periodIndex, std::string_view session, Waiter& waiter) const;

    // From the start of the period's first day to now, three hours at most each.
    static std::vector<Window> windows(std::int64_t nowMillis, int periodIndex);
    static OrderRow toRow(const TopCurrentApi::Order& order);

private:
    const TopApiClient& m_api;
    const Clock& m_clock;
};
