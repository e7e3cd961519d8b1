#pragma once

#include "affiliate/TopCurrentApi.h"
#include "tools/OrderRow.h"

#include <cstdint>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class Clock;
class TopApiClient;

// The orders of a period through the open platform's order details, the second source of the
// order list beside the alliance's report: the period is asked three hours at a time (the most a
// query may span), each window page by page.
class OrderApiSource {
public:
    static constexpr std::int64_t kWindowSeconds = 3 * 3600;

    struct Window {
        std::string start; // Beijing time, "2018-07-30 00:00:00"
        std::string end;
    };
    struct Result {
        std::vector<OrderRow> rows; // by window, in the platform's order
        TopRefusal refusal;         // set when a query was turned down; rows then hold nothing
        std::string firstDay;       // the period's days, "2018-7-1"
        std::string lastDay;
    };

    OrderApiSource(const TopApiClient& api, const Clock& clock);

    // The period at periodIndex (组合框_订单天数), its days counted in Beijing time.
    Result read(int periodIndex, std::string_view session, std::stop_token stop = {}) const;

    // From the start of the period's first day to now, three hours at most each.
    static std::vector<Window> windows(std::int64_t nowMillis, int periodIndex);
    static OrderRow toRow(const TopCurrentApi::Order& order);

private:
    const TopApiClient& m_api;
    const Clock& m_clock;
};
