#pragma once

#include "fakes/FakeServer.h"
#include "fakes/FakeTopAnswers.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// The open-platform gateway ("/router/rest"): checks the application key, the signature and the
// timestamp of each signed call and answers the four conversion methods for the products it
// knows, or the error answers callers classify (invalid timestamp, missing or invalid session,
// bad or mismatched position).
//
// It also answers the methods the live platform accepts today: the upgraded item details and
// the general link conversion (which refuse an item's old id once it has a new one), the
// transformation of old ids, and the order details (three hours at most per query, paged, within
// the last 90 days). The application may be denied a method, and a method may be made to refuse
// every call in one of the documented ways.
//
// Like the real gateway it reads timestamps as Beijing time (UTC+8) and compares them with its
// own clock, ten minutes either way allowed: a caller's time zone never enters.
class FakeTopGateway {
public:
    static constexpr const char* kPath = "/router/rest";
    // Unix time in milliseconds.
    using TimeSource = std::function<std::int64_t()>;

    // Knows the default FakeItem until others are added.
    FakeTopGateway(std::string appKey, std::string appSecret);
    // The server's thread reads the members: it ends before they go.
    ~FakeTopGateway() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    // The address callers configure as the gateway.
    std::string url() const { return m_fake.baseUrl() + kPath; }

    // The session value a user's authorisation produced.
    void setValidSession(std::string session);
    // The site id that belongs with the adzone ids of the user's positions.
    void setSite(std::string siteId);
    // Adds the product, or replaces the one with its id.
    void addItem(FakeItem item);
    // The high-commission answer for the item, whatever the request (an error the service gives).
    void setPrivilegeAnswer(const std::string& itemId, std::string answer);
    // The gateway's clock; empty: this machine's.
    void setTimeSource(TimeSource now);
    // Whether the application may call the method (every method until denied).
    void setMethodAllowed(const std::string& method, bool allowed);
    // Every call of the method is refused this way, whatever it asks.
    void setRefusal(const std::string& method, FakeRefusal refusal);
    // The method answers its first `answered` calls from now on, then refuses every call this
    // way (a limit the platform reaches in the middle of a read).
    void refuseAfter(const std::string& method, int answered, FakeRefusal refusal);
    void clearRefusals();
    // Every page of the order details promises a next one, whether it holds orders or not.
    void setOrderPagesEndless(bool endless);
    // The adzones of the user's positions; while empty, any number is one.
    void setAdzones(std::set<std::string> adzones);
    void addOrder(FakeOrder order);

    // "2018-05-07 09:03:04": the Beijing date and time of a Unix time in milliseconds.
    static std::string beijingTime(std::int64_t unixMillis);

private:
    std::string answer(const httplib::Request& req) const;
    std::string dispatch(const httplib::Request& req, bool json) const;
    std::string itemInfo(const httplib::Request& req) const;
    std::string privilege(const httplib::Request& req) const;
    std::string itemInfoUpgrade(const httplib::Request& req) const;
    std::string linkConvert(const httplib::Request& req, bool serviceProvider) const;
    std::string transform(const httplib::Request& req) const;
    std::string orderDetails(const httplib::Request& req) const;
    // The item known by id; old: whether id is one it had before the upgrade.
    const FakeItem* findItem(const std::string& id, bool& old) const;
    bool signatureMatches(const httplib::Request& req) const;
    bool timestampFresh(const std::string& stamp) const;
    std::int64_t nowMillisLocked() const; // with m_mutex held

    FakeServer m_fake;
    const std::string m_appKey;
    const std::string m_appSecret;
    mutable std::mutex m_mutex;
    std::string m_validSession = "fake-session-value";
    std::string m_site = "34";
    std::map<std::string, FakeItem> m_items;
    std::map<std::string, std::string> m_privilegeAnswers;
    TimeSource m_now;
    std::set<std::string> m_deniedMethods;
    std::map<std::string, FakeRefusal> m_refusals;
    struct LaterRefusal {
        int answered = 0;
        FakeRefusal refusal{};
    };
    mutable std::map<std::string, LaterRefusal> m_laterRefusals; // counted down by the calls
    bool m_endlessOrderPages = false;
    std::set<std::string> m_adzones;
    std::vector<FakeOrder> m_orders;
};
