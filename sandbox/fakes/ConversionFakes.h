#pragma once

#include "fakes/FakeAlliance.h"
#include "fakes/FakeServer.h"
#include "fakes/FakeTopAnswers.h"
#include "fakes/FakeTopGateway.h"
#include "settings/ServiceConfig.h"

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

// The remote side of a conversion on loopback:
// - the maker's relay (item details, high commission, short link, token) over a table of
//   products; a product's high-commission answer can be replaced by any text, such as one of
//   the service's error answers (errorAnswer());
// - coupon data at the landing-page host's /cp/coupon, valid or expired;
// - the alliance (FakeAlliance, logged in with its login payload) with the auction-code lookup
//   of products without a coupon;
// - the Weibo and the older Sina short-URL services, each of which can be switched off (it then
//   answers with an error, as an unknown key does);
// - plain files at /files/<name> (product pictures);
// - the signed open-platform gateway over the same products, for the road a conversion takes
//   when the relay is in trouble (routeThroughGateway()).
// configure() points a ServiceConfig at all of them but the gateway.
class ConversionFakes {
public:
    static constexpr std::string_view kShortDomain = "t.cn";
    static constexpr std::string_view kWeiboPath = "/2/short_url/shorten.json";
    static constexpr std::string_view kSinaPath = "/short_url/shorten.json";
    static constexpr std::string_view kCouponPath = "/cp/coupon";
    static constexpr std::string_view kAuctionCodePath = "/common/code/getAuctionCode.json";
    // The open-platform application the gateway knows.
    static constexpr const char* kAppKey = "23456789";
    static constexpr const char* kAppSecret = "fedcba9876543210fedcba9876543210";

    // The high-commission service's error answers, one per kind a conversion tells apart.
    enum class Failure { AdzoneArgument, InvalidTimestamp, InvalidSession, SiteMismatch, MissingSession };
    static std::string errorAnswer(Failure failure);

    ConversionFakes();
    // The server's thread reads the members: it ends before they go.
    ~ConversionFakes()
    {
        m_server.stop();
        m_alliance.fake().stop();
        m_gateway.fake().stop();
    }
    ConversionFakes(const ConversionFakes&) = delete;
    ConversionFakes& operator=(const ConversionFakes&) = delete;

    bool start();
    void configure(ServiceConfig& services) const;
    // From now on the relay answers as one in trouble does, and services point at the gateway
    // (its address, application key and secret), whose clock is now.
    void routeThroughGateway(ServiceConfig& services, FakeTopGateway::TimeSource now);

    // item.couponInfo "" makes a product without a coupon in its high-commission answer.
    void addProduct(const FakeItem& item);
    // For an item never added, the item lookup still knows nothing of it.
    void setPrivilegeAnswer(std::string_view itemId, std::string answer);
    // amount as the page writes it ("10.00"); an expired coupon's page says so and names none.
    void setCoupon(std::string_view itemId, std::string_view activityId, std::string amount, bool valid);
    void setAuctionCode(std::string_view itemId, std::string token, std::string shortLink);
    void setWeiboWorks(bool works);
    void setSinaWorks(bool works);
    // A file served at fileUrl(name).
    void addFile(const std::string& name, std::string bytes);
    // Files added from now on are kept in folder instead of in memory (a long run adds many).
    void keepFilesIn(std::filesystem::path folder);
    std::string fileUrl(std::string_view name) const;

    FakeAlliance& alliance() { return m_alliance; }
    FakeServer& server() { return m_server; }
    FakeTopGateway& gateway() { return m_gateway; }
    std::string gatewayUrl() const { return m_gateway.url(); }
    // Requests made to path on the relay and services server, or on the alliance's.
    std::size_t count(std::string_view path) const { return m_server.count(path); }
    std::size_t allianceCount(std::string_view path) { return m_alliance.fake().count(path); }

    // The short link the fakes make of a long one.
    static std::string sinaShortFor(std::string_view longUrl);

private:
    struct Product {
        FakeItem item;
        std::string privilegeAnswer; // replaces the built answer when set
        std::string auctionToken;
        std::string auctionShortLink;
    };
    struct Coupon {
        std::string amount;
        bool valid = true;
    };

    void route();
    void relay(const std::string& page,
               std::string (ConversionFakes::*answer)(const httplib::Request&) const);
    std::string itemInfo(const httplib::Request& req) const;
    std::string privilege(const httplib::Request& req) const;
    std::string shortLink(const httplib::Request& req) const;
    std::string token(const httplib::Request& req) const;
    std::string coupon(const httplib::Request& req) const;
    std::string auctionCode(const httplib::Request& req) const;
    std::string shorten(const httplib::Request& req, bool works, bool list) const;
    const Product* product(const std::string& id) const;

    FakeAlliance m_alliance;
    FakeServer m_server;
    FakeTopGateway m_gateway{kAppKey, kAppSecret};
    mutable std::mutex m_mutex;
    std::map<std::string, Product, std::less<>> m_products;
    std::map<std::string, Coupon, std::less<>> m_coupons;    // item id + "_" + activity id
    std::map<std::string, std::string, std::less<>> m_files; // name → bytes, or "" when on disk
    std::filesystem::path m_fileFolder;
    bool m_relayWorks = true;
    bool m_weiboWorks = true;
    bool m_sinaWorks = true;
};
