#pragma once

#include "channels/GroupKind.h"
#include "compose/ProductInfo.h"
#include "platform/Clock.h"

#include <functional>
#include <stop_token>
#include <string>

struct ServiceConfig;

// The record of one posting that goes to the maker's relay once a QQ or WeChat group got the
// entry. The answer is not used and every failure is ignored: the posting goes on either way.
class PostingReport {
public:
    static constexpr int kTimeoutMs = 3000; // each of resolve, connect, send and receive
    static constexpr const char* kRelayPage = "topapi_riji.php?get?&data=";

    // One GET of url with kTimeoutMs for each time-out; gives up when stop is triggered.
    using Transport = std::function<void(const std::string& url, std::stop_token stop)>;

    struct Fields {
        std::string pid; // the promotion position text used for the group
        GroupKind channel = GroupKind::Qq;
        std::string groupName;
        ProductInfo product; // itemId, messageFirstLine (the title), messageText (the description),
                             // affiliateLink, taobaoToken
    };

    // relayBase empty: no relay is configured and nothing is sent. appKey and itemHost are the
    // configured application key and item-page host.
    PostingReport(std::string relayBase, std::string appKey, std::string itemHost, const Clock& clock,
                  Transport transport);

    bool configured() const { return !m_relayBase.empty(); }
    void send(const Fields& fields, std::stop_token stop) const;

    // The report as "key=value" pairs joined by "|".
    std::string text(const Fields& fields) const;
    std::string url(const Fields& fields) const;

    // The transport for real use: one request with the four time-outs and no extra headers.
    static Transport httpTransport();
    // The report to the configured relay, with the configured application key and item host.
    static PostingReport fromServices(const ServiceConfig& services, const Clock& clock);

private:
    std::string m_relayBase;
    std::string m_appKey;
    std::string m_itemHost;
    const Clock& m_clock;
    Transport m_transport;
};
