#pragma once

#include <string>

// What a scan of a deal text's links found.
struct ParsedLinks {
    std::string itemId;     // decimal digits; "" when no link gave one
    std::string activityId; // the coupon's activity id, without spaces, line breaks or tabs; may be ""
    // An alliance landing page gave no item id; the scan stopped there and itemId is "".
    bool landingPageFailed = false;
    // The run was stopped before every link was looked at: the result is incomplete.
    bool stopped = false;
};
