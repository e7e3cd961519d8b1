#pragma once

#include "affiliate/PromotionPosition.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class TopApiClient;

// Why the open platform turned a call down, told apart by what the user can do about it.
struct TopRefusal {
    enum class Kind {
        None,
        NoAnswer,           // nothing came back (network, or the gateway is not set up)
        MethodPermission,   // the application may not call the method
        ScenePermission,    // nor in this scene
        PositionPermission, // the promotion position is not the user's, or wrong
        RateLimited,
        OldItemId, // a numeric item id from before the upgrade
        SessionExpired,
        Other,
    };
    Kind kind = Kind::None;
    std::string detail; // the platform's own words

    bool refused() const { return kind != Kind::None; }
};

// The open-platform methods that the live platform still accepts, signed through TopApiClient:
// the upgraded item details (item ids are opaque texts, old numeric ones and new alphanumeric
// ones alike), the general link conversion that gives the coupon, the short link and the token
// in one call (for the application's own positions, or with the user's session for a service
// provider's application), the transformation of old item ids, and the order details.
class TopCurrentApi {
public:
    static constexpr std::string_view kItemInfo = "taobao.tbk.item.info.upgrade.get";
    static constexpr std::string_view kLinkConvert = "taobao.tbk.dg.general.link.convert";
    static constexpr std::string_view kServiceLinkConvert = "taobao.tbk.sc.general.link.convert";
    static constexpr std::string_view kIdTransform = "taobao.tbk.itemid.ineffective.transform";
    static constexpr std::string_view kOrderDetails = "taobao.tbk.order.details.get";
    // At most this many orders a page.
    static constexpr int kOrderPageSize = 100;

    // What one general link conversion gave for an item.
    struct Link {
        std::string itemId;
        std::string couponAmount; // "" without a coupon
        std::string couponActivityId;
        std::string commissionRate;
        std::string longUrl;  // the coupon link when there is a coupon, else the plain one
        std::string shortUrl; // its short form
        std::string token;    // its Taobao token
        TopRefusal refusal;
    };

    // One order of the order details.
    struct Order {
        std::string createTime;
        std::string orderId; // the buyer's order number
        std::string itemId;
        std::string title;
        std::string status; // 3 settled, 12 paid, 13 invalid, 14 successful
        std::string incomeRate;
        std::string shareRate;
        std::string paidAmount;
        std::string estimatedIncome;
        std::string adzoneId;
    };
    struct OrderPage {
        std::vector<Order> orders;
        bool hasNext = false;
        std::string positionIndex; // handed back with the next page
        TopRefusal refusal;
    };
    struct OrderQuery {
        std::string startTime; // Beijing time, "2019-04-05 12:18:22"; at most three hours apart
        std::string endTime;
        int pageNo = 1;
        std::string positionIndex; // from the previous page; "" for the first
    };

    // Whether the application may call one method.
    struct Permission {
        std::string_view method;
        bool callable = false;
        std::string words; // for the log
    };

    explicit TopCurrentApi(const TopApiClient& client);

    // Each call answers the gateway's text ("" when nothing came).
    std::string itemInfo(std::string_view itemIds, std::stop_token stop = {}) const;
    // With a session: the service provider's variant, which names the site too.
    std::string linkConvert(std::string_view itemId, const PidParts& pid, std::string_view session,
                            std::stop_token stop = {}) const;
    std::string transformIds(std::string_view itemIds, std::stop_token stop = {}) const;
    std::string orderDetails(const OrderQuery& query, std::string_view session,
                             std::stop_token stop = {}) const;

    // Asks each method with harmless values and tells which ones the application may call.
    std::vector<Permission> probe(const PidParts& pid, std::string_view session,
                                  std::stop_token stop = {}) const;

    static TopRefusal refusal(std::string_view answer);
    static Link parseLink(std::string_view answer);
    // The upgraded id of oldId in a transformation answer; "" when it names none.
    static std::string newItemId(std::string_view answer, std::string_view oldId);
    static OrderPage parseOrders(std::string_view answer);

    // What the user reads in the log: which method refused, why, and what to do.
    static std::string plainWords(const TopRefusal& refusal, std::string_view method);
    // The method as the user knows it: "万能转链".
    static std::string_view label(std::string_view method);

private:
    std::string call(std::string_view method, std::vector<std::pair<std::string, std::string>> parameters,
                     std::string_view session, std::stop_token stop) const;

    const TopApiClient& m_client;
};
