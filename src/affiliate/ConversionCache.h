#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

class AppPaths;

// The conversion's file caches, kept until the user cleans the cache folders. Each file holds
// one text in GBK, like every file of the program folder; the item and coupon files are replaced
// whole, so a crash or threads converting the same item leave one complete file. The names are
// built from outside input and made safe for a file name.
//
// - cache/item/<item id>.qz: the item-details answer, cleaned (see AffiliateConverter).
// - cache/quan/<item id>_<activity id>.qz: the coupon page.
// - cache/api/<Unix ms>_<item id>.qz: every high-commission answer, a record of the calls.
class ConversionCache {
public:
    explicit ConversionCache(const AppPaths& paths);

    std::optional<std::string> item(std::string_view itemId) const;
    void storeItem(std::string_view itemId, std::string_view text) const;
    std::optional<std::string> coupon(std::string_view itemId, std::string_view activityId) const;
    void storeCoupon(std::string_view itemId, std::string_view activityId, std::string_view text) const;
    void recordPrivilegeAnswer(std::string_view itemId, std::string_view answer) const;

    std::filesystem::path itemFile(std::string_view itemId) const;
    std::filesystem::path couponFile(std::string_view itemId, std::string_view activityId) const;

private:
    std::filesystem::path file(std::string_view folder, std::string_view name) const;

    const AppPaths& m_paths;
};
