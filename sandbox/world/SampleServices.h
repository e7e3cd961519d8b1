#pragma once

#include "fakes/ConversionFakes.h"
#include "fakes/FakeDealService.h"
#include "fakes/FakeGroupFeed.h"
#include "fakes/FakeH5Gateway.h"
#include "fakes/FakeMakerServices.h"
#include "fakes/FakeOAuth.h"
#include "fakes/FakeServer.h"
#include "settings/ServiceConfig.h"
#include "world/SampleDeal.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

// The remote side of the sandbox world, on 127.0.0.1 with ephemeral ports: the conversion
// services (relay, coupon pages, short links, the alliance and the picture host), the
// authorisation store, the OAuth page, the mobile-Taobao H5 gateway with the seller-chat
// console, the deal service and the collection group's feed, and one closed door (every request
// 404) for the remaining services the program may reach, so that nothing leaves the machine.
class SampleServices {
public:
    static constexpr const char* kAppKey = "23456789";
    static constexpr const char* kNick = "沙盒推广员";
    static constexpr const char* kH5AppKey = "34567890";
    static constexpr const char* kSendingAccount = "沙盒发单号";
    static constexpr const char* kCollectionGroup = "800300500";
    // The categories the deal service files its deals under, and which the settings tick (codes).
    static constexpr int kCloudCategory = 4;
    static constexpr int kOtherCategory = 6;

    SampleServices();
    SampleServices(const SampleServices&) = delete;
    SampleServices& operator=(const SampleServices&) = delete;

    bool start();
    // Every role that reaches a service points at the fakes; roles that only name hosts in links
    // keep their real values, since the deal texts carry real-looking links.
    ServiceConfig config() const;

    // Conversions go to the open-platform gateway's current methods, authorised with the
    // session value for positions on siteId.
    void useCurrentMethods(const std::string& siteId);

    // The clock the gateways check timestamps and token lifetimes against (Unix ms): the
    // program's, when it runs on virtual time. By default this machine's.
    void setTimeSource(const std::function<std::int64_t()>& now);

    // For a long run: every fake keeps only its newest n requests, and the picture host keeps
    // the pictures stocked from now on in pictureFolder rather than in memory.
    void keepLean(std::size_t n, const std::filesystem::path& pictureFolder);

    // The promotion positions the alliance lists; a deal's links are made with one of them.
    void setPositions(std::vector<std::pair<std::string, std::string>> namesAndPids);
    // Stocks the product, its coupon or auction code, and its picture (PNG bytes) on the
    // picture host; sets deal.item.picture to the picture's address.
    void stock(SampleDeal& deal, std::string picture);
    std::string pictureUrl(const SampleDeal& deal) const;
    // The deal in the deal service's list of its category (the deal must be stocked).
    void offerInCloud(const SampleDeal& deal);
    // The deal posted in the collection group, its picture shown as picture markup.
    void postInCollectionGroup(const SampleDeal& deal);

    // The login helper's payload for the alliance account (UTF-8).
    std::string loginPayload() { return m_conversion.alliance().loginPayload(); }
    // The mobile-Taobao login helper's payload for the sending account (UTF-8).
    std::string mobileLoginPayload() const;
    // A seller group of the sending account.
    void addMobileGroup(const std::string& groupId, const std::string& title);
    const FakeH5Gateway& h5() const { return m_h5; }
    // The session value the user's API authorisation produced.
    std::string sessionValue() const { return "sandbox-session-value"; }

private:
    ConversionFakes m_conversion;
    FakeMakerServices m_maker;
    FakeDealService m_deals;
    FakeGroupFeed m_feed;
    FakeOAuth m_oauth{kAppKey};
    FakeH5Gateway m_h5{kH5AppKey, kSendingAccount};
    FakeServer m_closed;
    bool m_currentMethods = false;
};
