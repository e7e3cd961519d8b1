#pragma once

#include "settings/Settings.h"

#include <array>
#include <string>
#include <string_view>

// The deal service's request paths and queries. Commission, prices and the account go out as
// typed, without their spaces; the keyword goes out percent-encoded over its UTF-8 bytes.
struct DealQuery {
    std::string commission; // minimum commission rate in percent
    std::string minPrice;
    std::string maxPrice;

    // "/getP?" [type=codes&] yongjin=…&max_price=…&min_price=…; the codes are the 1-based
    // positions of the ticked categories. Empty when no category is ticked.
    std::string cloudProbe(const std::array<bool, Settings::kCloudCategoryCount>& categories) const;
    // "/getP?stype=2&swords=" keyword "&yongjin=…&max_price=…&min_price=…"
    std::string searchProbe(std::string_view keyword) const;
    // A probe followed by "&page=" and the page number (from 1).
    static std::string page(std::string_view probe, int number);
    // "/getC?user=" and the account.
    static std::string selfSelected(std::string_view account);

    static std::string withoutSpaces(std::string_view text);
};
