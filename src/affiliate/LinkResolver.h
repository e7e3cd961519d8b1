#pragma once

#include "affiliate/LinkCache.h"
#include "affiliate/LinkHttp.h"
#include "affiliate/ParsedLinks.h"
#include "settings/ServiceConfig.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

class ActivityLog;
class AppPaths;
class Waiter;

// Finds which product and which coupon a deal text is about: every URL of the text is classified
// by the host roles of ServiceConfig (plain substring tests), unknown and short links are resolved
// by following their redirects, and the item id and coupon activity id are read from the URLs.
// Resolutions are kept in the file caches (LinkCache), so a link costs network time once.
//
// The calls block for their requests. Each run (a send run, the manual assistant, the diary)
// builds its own resolver around its Waiter: a stopped run abandons its requests, skips the
// pause after a landing page, and caches nothing it did not finish.
class LinkResolver {
public:
    // The URL patterns of the deal texts. The manual conversion searches with the first, the send
    // engine and the diary with the second. Both let a match run on across a space.
    static constexpr std::string_view kManualPattern =
        R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%+-_:&=]*)?)";
    static constexpr std::string_view kPoolPattern = R"(http(s)?://([\w-]+\.)+[\w-]+(/[\w\- ./?%:&=]*)?)";

    // Which query keys are cut out of a URL before its item id is read. The scan of a deal's links
    // removes every key that could end in "id="; the send pool's de-duplication keeps to a
    // shorter list.
    enum class IdKeys { Scan, Pool };

    LinkResolver(ServiceConfig config, const AppPaths& paths, ActivityLog& log, Waiter& waiter,
                 LinkHttp http = LinkHttp::network());

    // The item id and activity id of a deal text: the last item link and the last coupon link
    // win. Each item id found is logged as logPrefix + "商品ID：" + id.
    ParsedLinks findProductIds(std::string_view text, std::string_view pattern,
                               std::string_view logPrefix) const;

    // Where link leads, from the cache or by following it; the link itself when nothing better
    // was found.
    std::string resolveLink(std::string_view link) const;
    // The item or coupon URL behind an alliance click link, following its redirect chain the way
    // a browser does; the link itself when the chain yields nothing.
    std::string resolveClickLink(std::string_view link) const;
    // The item id in a landing page's coupon data (cached); "" when it names none.
    std::string itemIdFromLandingPage(std::string_view url) const;

    // The digits after the last "id=" of url, once the listed keys are removed: at most the first
    // 13 characters are looked at and only their digits kept. "" when fewer than minDigits remain.
    // An upgraded id (a letter, then letters, digits and dashes: the whole parameter) is taken as
    // it stands.
    static std::string itemIdFromItemUrl(std::string_view url, std::size_t minDigits,
                                         IdKeys keys = IdKeys::Scan);
    // The value after the last "activityId" or "activity_id", up to the next "&", without "=".
    static std::string activityIdFromUrl(std::string_view url);

    // Deal-text helpers for the message templates (lines end in "\r\n").
    // The first non-blank line with its links and link labels removed, unless only they made it.
    static std::string titleLine(std::string_view text);
    // The text without link labels and without the lines that hold links.
    static std::string stripLinkLines(std::string_view text);

private:
    using Role = std::string ServiceConfig::*;
    // A resolution's URL and whether it may be cached: it is not when a request met the network
    // failing or the run being stopped, as those say nothing about the link.
    struct Resolution {
        std::string url;
        bool settled = true;
    };

    bool has(std::string_view url, Role role) const;
    bool hasAny(std::string_view url, std::span<const Role> roles) const;
    std::string followShortLink(std::string_view link) const;
    Resolution followClickChain(std::string_view link) const;
    std::string finalUrl(std::string_view url, int timeoutMs, bool& settled) const;
    std::string clickHop(const std::string& url, std::string_view language, std::string_view referer,
                         std::string& cookies, bool& settled) const;
    void scanLink(std::string url, ParsedLinks& out, std::string_view logPrefix, bool& stop) const;

    ServiceConfig m_config;
    LinkCache m_cache;
    ActivityLog& m_log;
    Waiter& m_waiter;
    LinkHttp m_http;
};
