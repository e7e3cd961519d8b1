#pragma once

#include "affiliate/ConversionCache.h"
#include "affiliate/ShortLinkMaker.h"
#include "compose/ProductInfo.h"

#include <map>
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
struct PidParts;
struct ServiceConfig;
struct Settings;

// The item lookup's six fields. A template is used only when all of them came.
struct ItemDetails {
    std::string title;
    std::string imageUrl;
    std::string originalPrice;
    std::string finalPrice;
    std::string salesVolume;
    std::string shopKind; // "天猫" or "淘宝"

    bool complete() const;
};

// One conversion: a deal, the product in it and where and how it is to be posted.
struct ConversionRequest {
    std::string dealText;
    std::string itemId;
    std::string activityId;   // "" when the deal names no coupon
    std::string pidText;      // a position list entry: name + "(" + PID + ")"
    std::string session;      // the open-platform session value
    bool customText = false;  // 选择框_自定义文案
    bool customTitle = false; // 选择框_自定义文案标题
    int keepTitle = 0;        // 编辑框_保留标题
    std::string plainTemplate;
    std::string couponTemplate;
    std::string channel; // "QQ群", "微信群" or "手淘群"
};

// What sharing a link gives.
struct SharedLink {
    std::string taobaoToken;
    std::string promotionLink;
};

// Turns a deal into the user's own offer: the item's details, the user's affiliate link on the
// chosen position, the coupon, a Taobao token and the channel's link, composed into the message.
// Lookups are cached on disk, so an item costs its requests once; each coupon-page and alliance
// request is followed by a 2-second pause that spaces out the requests.
//
// A conversion blocks for its requests; each run (send engine, manual assistant, diary) builds
// its own converter around its Waiter, and a stopped run ends at its next request or pause.
//
// 转链方式 chooses the open-platform methods: those of the original design (item details, the
// high-commission link, then a short link and a token), or those the live platform still
// accepts (the upgraded item details and the general link conversion, which gives the coupon,
// the short link and the token in one answer). Every refusal of the latter is logged in words
// that say what to do.
class AffiliateConverter {
public:
    struct Deps {
        const ServiceConfig& services;
        const AppPaths& paths;
        const SettingsStore& settings;
        TopApiClient& api;
        AllianceSession& alliance;
        const MessageComposer& composer;
        ActivityLog& log;
        Waiter& waiter;
        Random& random;
    };

    static constexpr int kPauseMs = 2000;
    static constexpr int kCouponPageSeconds = 10;
    static constexpr std::string_view kValid = "正常";

    explicit AffiliateConverter(Deps deps);

    ItemDetails itemDetails(std::string_view itemId);
    // The coupon's value in yuan as its page gives it; "" when unknown.
    std::string couponAmount(std::string_view itemId, std::string_view activityId);
    // "正常" while the coupon can be had, else "".
    std::string couponValid(std::string_view itemId, std::string_view activityId);
    // The message of the deal with the user's links, "" on a failure (logged). Fills product,
    // except itemId and posterImage, which the caller owns.
    std::string convert(const ConversionRequest& request, ProductInfo& product);
    // The short link and Taobao token of a link, the link in its channel's short form.
    SharedLink shareLink(std::string_view link, std::string_view title, std::string_view imageUrl,
                         std::string_view channel);
    // The alliance's own link of an item on the position pid, for products without a coupon: its
    // Taobao token and short link, the link in its channel's short form when short links are on.
    // Makes sure the alliance session lives first (logging with logPrefix). nullopt on a failure,
    // which is logged unless the run was stopped.
    std::optional<SharedLink> allianceLink(std::string_view itemId, const PidParts& pid,
                                           std::string_view channel, std::string_view logPrefix,
                                           std::string_view imageUrl);

    // The commission rate of the last conversion (the manual assistant shows it).
    const std::string& commissionRate() const { return m_commissionRate; }
    const ShortLinkMaker& shortLinks() const { return m_shortLinks; }

    // "19.00" → "19": the forms posters and templates show. Only a trailing ".00" or ".0" goes.
    static std::string posterAmount(std::string_view amount);
    // The failure text an open-platform answer stands for; "" when it is not a failure.
    static std::string classifyFailure(std::string_view answer);

private:
    struct Offer; // the values a conversion gathers, see the .cpp
    // An item as the current methods give it, and the id the platform took for it.
    struct CurrentItem;

    bool currentMethods() const;
    CurrentItem currentItem(std::string_view itemId);
    // Asks with itemId and, when the platform refuses it as an old id, once more with its
    // upgraded id; itemId is then that id.
    template <typename Ask> std::string askWithNewId(std::string& itemId, Ask ask);
    std::string upgradedId(const std::string& oldId);
    std::string convertCurrent(const ConversionRequest& request, ProductInfo& product);
    std::string finish(const ConversionRequest& request, const Offer& offer, ProductInfo& product);

    std::string couponPage(std::string_view itemId, std::string_view activityId);
    bool fail(std::string_view text);
    bool withoutCoupon(const ConversionRequest& request, const PidParts& pid, Offer& offer);
    void withCoupon(const ConversionRequest& request, Offer& offer);
    std::string compose(const ConversionRequest& request, const Offer& offer) const;
    void fill(const ConversionRequest& request, const Settings& settings, const Offer& offer,
              ProductInfo& product) const;

    Deps m_deps;
    ConversionCache m_cache;
    ShortLinkMaker m_shortLinks;
    std::string m_commissionRate;
    std::map<std::string, std::string, std::less<>> m_upgradedIds; // old item id → new one
};
