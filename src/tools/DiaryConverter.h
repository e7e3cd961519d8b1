#pragma once

#include "affiliate/AffiliateConverter.h"
#include "affiliate/ConversionCache.h"
#include "affiliate/LinkResolver.h"
#include "tools/DiaryDocument.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

class ActivityLog;
class AllianceSession;
class AppPaths;
class MessageComposer;
class Random;
class SettingsStore;
class TopApiClient;
class Waiter;
struct ServiceConfig;

// The diary's conversion of one deal: the product in the deal text, converted on the diary's own
// promotion position into the user's affiliate link, with the item's title, picture and price and
// the coupon's value. Every skip is logged with its reason. Built for one run around its Waiter.
class DiaryConverter {
public:
    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        const SettingsStore& settings;
        TopApiClient& api;
        AllianceSession& alliance;
        const MessageComposer& composer;
        ActivityLog& log;
        Random& random;
        Waiter& waiter;
        // Whether an item is in a diary already (written, or of the diary being collected).
        std::function<bool(std::string_view itemId)> inDiary;
    };

    static constexpr std::string_view kLogPrefix = "QQ日记-";
    // The channel the diary's links are made for: no chat channel's, so a short link is the Sina one.
    static constexpr std::string_view kChannel = "QQ日记";

    explicit DiaryConverter(Deps deps);

    // nullopt when the deal is skipped, or the run was stopped.
    std::optional<DiaryProduct> convert(std::string_view dealText);

    // The failure text a high-commission answer stands for in the diary; "" when it is none.
    static std::string failure(std::string_view answer);

private:
    Deps m_deps;
    LinkResolver m_links;
    AffiliateConverter m_converter;
    ConversionCache m_cache;
};
