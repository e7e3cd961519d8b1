#include "affiliate/LinkResolver.h"

#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/AppPaths.h"
#include "text/RegexMatcher.h"
#include "text/TextUtil.h"
#include "web/HttpError.h"

#include <algorithm>
#include <array>

namespace {

using Role = std::string ServiceConfig::*;

// Links used as they stand: their ids can be read without asking anyone.
constexpr std::array<Role, 10> kTakenAsIs{
    &ServiceConfig::mobileShopCouponPage, &ServiceConfig::couponHost,     &ServiceConfig::h5CouponPage,
    &ServiceConfig::landingPageHost,      &ServiceConfig::taobaoItemHost, &ServiceConfig::tmallItemHost,
    &ServiceConfig::tmallGlobalItemHost,  &ServiceConfig::groupBuyHost,   &ServiceConfig::extraItemDomain,
    &ServiceConfig::mobileMarketingHost,
};
// A URL holding one of these names a product.
constexpr std::array<Role, 8> kItemRoles{
    &ServiceConfig::taobaoItemHost,  &ServiceConfig::tmallItemHost,   &ServiceConfig::tmallGlobalItemHost,
    &ServiceConfig::groupBuyHost,    &ServiceConfig::extraItemDomain, &ServiceConfig::landingPageHost,
    &ServiceConfig::tmallMobileHost, &ServiceConfig::mobileH5Host,
};
constexpr std::array<Role, 4> kCouponRoles{
    &ServiceConfig::mobileShopCouponPage,
    &ServiceConfig::couponHost,
    &ServiceConfig::h5CouponPage,
    &ServiceConfig::mobileMarketingHost,
};
// A resolution that ends on one of these pages is kept in the cache.
constexpr std::array<Role, 3> kCachedCouponRoles{
    &ServiceConfig::mobileShopCouponPage,
    &ServiceConfig::couponHost,
    &ServiceConfig::h5CouponPage,
};
constexpr std::array<Role, 4> kShopDomains{
    &ServiceConfig::taobaoDomain,
    &ServiceConfig::tmallDomain,
    &ServiceConfig::tmallGlobalDomain,
    &ServiceConfig::extraItemDomain,
};

// Removed in this order: each removal can only expose an "id=" that belongs to the item.
constexpr std::array<std::string_view, 10> kScanKeys{"kid", "suid", "pid",     "pvid",       "skuId",
                                                     "_id", "ttid", "trackid", "tbkShareId", "shareid"};
constexpr std::array<std::string_view, 7> kPoolKeys{"kid", "suid", "pid", "pvid", "skuId", "_id", "trackid"};
constexpr std::size_t kIdWindow = 13;
constexpr std::size_t kMaxUpgradedIdLength = 64;
constexpr std::size_t kScanIdDigits = 10;

constexpr std::string_view kFirstResolution = "正在第一次解析连接，请稍后···";
constexpr std::string_view kSecondResolution = "正在第二次解析连接，请稍后···";
constexpr std::string_view kItemIdLog = "商品ID：";

constexpr int kShortLinkSeconds = 15;
constexpr int kFirstResolutionMs = 15000;
constexpr int kSecondResolutionMs = 10000;
constexpr int kClickHopSeconds = 10;
constexpr int kLandingSeconds = 10;
constexpr int kLandingPauseMs = 2000;

constexpr std::string_view kBrowserAccept = "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
constexpr std::string_view kLanguageLower = "zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3";
constexpr std::string_view kLanguageUpper = "zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3";
constexpr std::string_view kLandingAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:51.0) Gecko/20100101 Firefox/51.0";
constexpr std::string_view kCouponItemMarker = "itemId\":";

std::string removeAll(std::string_view text, std::string_view what)
{
    return TextUtil::replaceAll(text, what, {});
}

std::string removeChars(std::string_view text, std::string_view chars)
{
    std::array<bool, 256> drop{};
    for (const char c : chars) {
        drop[static_cast<unsigned char>(c)] = true;
    }
    std::string out(text);
    std::erase_if(out, [&](char c) { return drop[static_cast<unsigned char>(c)]; });
    return out;
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

std::string_view trimSpaces(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The first n characters (code points) of a UTF-8 text.
std::string_view firstChars(std::string_view text, std::size_t n)
{
    std::size_t pos = 0;
    for (std::size_t count = 0; pos < text.size() && count < n; ++count) {
        ++pos;
        while (pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80) {
            ++pos;
        }
    }
    return text.substr(0, pos);
}

// The click chain is spoken over https.
std::string secure(std::string_view url)
{
    return contains(url, "https://") ? std::string(url) : TextUtil::replaceAll(url, "http://", "https://");
}

// Failures that say nothing about the link itself.
bool transient(const HttpResponse& response)
{
    switch (response.error) {
    case HttpError::None:
    case HttpError::NoHttpService:
    case HttpError::BadUrl:
    case HttpError::CookiesOffFailed:
    case HttpError::RedirectsOffFailed:
    case HttpError::HeadersFailed:
        return false;
    default:
        return true;
    }
}

// The item id in a landing page's coupon data: the "itemId" member written as a number.
std::string itemIdFromCoupon(std::string_view body)
{
    return removeChars(TextUtil::between(body, kCouponItemMarker, "\""), ",");
}

// The "itemId" query value of a landing-page link, up to the next "&" or the end.
std::string itemIdParameter(std::string_view url)
{
    static constexpr std::string_view kKey = "itemId=";
    const std::size_t pos = url.find(kKey);
    if (pos == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = url.substr(pos + kKey.size());
    return std::string(rest.substr(0, rest.find('&')));
}

// The value at the start of text when it reads as an upgraded item id: a letter, then ASCII
// letters, digits, "-" and "_" up to the end of the parameter, a digit among them; else "". An id
// that starts with digits is an old one, whatever follows it.
std::string upgradedItemId(std::string_view text)
{
    if (text.empty() || !((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z'))) {
        return {};
    }
    std::size_t length = 0;
    bool letter = false;
    bool digit = false;
    for (; length < text.size(); ++length) {
        const char c = text[length];
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            letter = true;
        } else if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '-' && c != '_') {
            break;
        }
    }
    const bool ends = length == text.size() || text[length] == '&' || text[length] == '#' ||
                      text[length] == ' ' || text[length] == '\r' || text[length] == '\n';
    if (!letter || !digit || !ends || length > kMaxUpgradedIdLength) {
        return {};
    }
    return std::string(text.substr(0, length));
}

} // namespace

LinkResolver::LinkResolver(ServiceConfig config, const AppPaths& paths, ActivityLog& log, Waiter& waiter,
                           LinkHttp http)
    : m_config(std::move(config)), m_cache(paths.cacheApi(), paths.cacheQuan()), m_log(log), m_waiter(waiter),
      m_http(std::move(http))
{
}

bool LinkResolver::has(std::string_view url, Role role) const
{
    const std::string& text = m_config.*role;
    return !text.empty() && contains(url, text);
}

bool LinkResolver::hasAny(std::string_view url, std::span<const Role> roles) const
{
    return std::any_of(roles.begin(), roles.end(), [&](Role role) { return has(url, role); });
}

ParsedLinks LinkResolver::findProductIds(std::string_view text, std::string_view pattern,
                                         std::string_view logPrefix) const
{
    const std::string cleaned =
        removeChars(removeAll(TextUtil::replaceAll(text, "&amp;", "&"), "amp;"), "\t");
    RegexMatcher matcher;
    matcher.search(pattern, cleaned);
    ParsedLinks out;
    bool stop = false;
    for (int i = 1; i <= matcher.count() && !stop; ++i) {
        if (m_waiter.stopRequested()) {
            out.stopped = true;
            break;
        }
        scanLink(matcher.match(i), out, logPrefix, stop);
    }
    out.activityId = removeChars(out.activityId, " \r\n\t");
    return out;
}

void LinkResolver::scanLink(std::string url, ParsedLinks& out, std::string_view logPrefix, bool& stop) const
{
    if (!hasAny(url, kTakenAsIs)) {
        url = TextUtil::percentDecode(resolveLink(trimSpaces(url)));
    }
    if (!hasAny(url, kItemRoles)) {
        url = TextUtil::percentDecode(url);
        if (contains(url, "redirectURL=")) {
            url = TextUtil::afterLast(url, "redirectURL=");
        }
        if (hasAny(url, kCouponRoles)) {
            out.activityId = activityIdFromUrl(url);
        }
        return;
    }
    std::string itemId;
    if (!has(url, &ServiceConfig::landingPageHost)) {
        itemId = itemIdFromItemUrl(url, kScanIdDigits);
        if (itemId.empty()) {
            return;
        }
    } else {
        itemId = removeChars(itemIdFromLandingPage(url), " ");
        if (out.activityId.empty()) {
            out.activityId = activityIdFromUrl(url);
        }
        if (itemId.empty()) {
            itemId = itemIdParameter(url);
        }
        if (itemId.empty()) {
            out.landingPageFailed = true;
            out.itemId.clear();
            stop = true;
            return;
        }
    }
    out.itemId = std::move(itemId);
    m_log.add(std::string(logPrefix) + std::string(kItemIdLog) + out.itemId);
}

std::string LinkResolver::resolveLink(std::string_view link) const
{
    if (std::optional<std::string> cached = m_cache.resolved(link)) {
        return std::move(*cached);
    }
    if (m_waiter.stopRequested()) {
        return std::string(link);
    }
    m_log.add(kFirstResolution);
    if (has(link, &ServiceConfig::shortLinkHost)) {
        std::string target = followShortLink(link);
        if (hasAny(target, kShopDomains)) {
            m_cache.storeResolved(link, target);
            return target;
        }
    }
    bool settled = true;
    std::string final = finalUrl(link, kFirstResolutionMs, settled);
    const std::string clickHost = "//" + m_config.clickRedirectHost + "/";
    if (!m_config.clickRedirectHost.empty() &&
        TextUtil::findIgnoreCase(final, clickHost) != std::string::npos) {
        final = finalUrl(TextUtil::replaceAll(final, "https://", "http://"), kFirstResolutionMs, settled);
    }
    if (hasAny(final, kCachedCouponRoles)) {
        m_cache.storeResolved(link, final);
        return final;
    }
    if (!hasAny(final, kShopDomains)) {
        Resolution behind = followClickChain(link);
        if (behind.settled) {
            m_cache.storeResolved(link, behind.url);
        }
        return std::move(behind.url);
    }
    // An item page: asked for again next time.
    return final;
}

std::string LinkResolver::followShortLink(std::string_view link) const
{
    HttpRequest request;
    request.url = std::string(link);
    request.timeoutSeconds = kShortLinkSeconds;
    request.stop = m_waiter.stopToken();
    const HttpResponse page = m_http.send(request);
    // The page names its target in a script: from "http" up to the statement's ";".
    const std::string target = "http" + TextUtil::between(page.text, "http", ";");
    return TextUtil::replaceAll(target, m_config.mobileItemShortForm,
                                m_config.taobaoItemHost + "/item.htm?id=");
}

std::string LinkResolver::finalUrl(std::string_view url, int timeoutMs, bool& settled) const
{
    if (m_waiter.stopRequested()) {
        settled = false;
        return {};
    }
    const HttpResponse response =
        m_http.finalUrl(url, m_config.aiShoppingReferer, timeoutMs, m_waiter.stopToken());
    settled = settled && !transient(response);
    if (transient(response)) {
        if (const std::string line = httpFailureLine("链接解析", response.error); !line.empty()) {
            m_log.add(line);
        }
    }
    return response.finalUrl;
}

std::string LinkResolver::resolveClickLink(std::string_view link) const
{
    return followClickChain(link).url;
}

LinkResolver::Resolution LinkResolver::followClickChain(std::string_view link) const
{
    m_log.add(kSecondResolution);
    bool settled = true;
    std::string cookies;
    std::string url = finalUrl(link, kSecondResolutionMs, settled);
    url = clickHop(url, kLanguageLower, {}, cookies, settled);
    url = clickHop(url, kLanguageUpper, {}, cookies, settled);
    // The second hop leads to a page that carries the real target in its "tu" query key.
    const std::string referer = secure(url);
    url = TextUtil::afterLast(TextUtil::percentDecode(url), m_config.clickRedirectHost + "/t_js?tu=");
    url = clickHop(url, kLanguageLower, referer, cookies, settled);
    return {url.empty() ? std::string(link) : url, settled};
}

std::string LinkResolver::clickHop(const std::string& url, std::string_view language,
                                   std::string_view referer, std::string& cookies, bool& settled) const
{
    if (m_waiter.stopRequested()) {
        settled = false;
        return {};
    }
    // A role may carry a path ("host:port/prefix"); the Host header takes its host alone.
    const std::string_view clickHost = m_config.clickRedirectHost;
    HttpRequest request;
    request.url = secure(url);
    request.followRedirects = false;
    request.timeoutSeconds = kClickHopSeconds;
    request.cookieStore = &cookies;
    request.stop = m_waiter.stopToken();
    request.headers = "Host: " + std::string(clickHost.substr(0, clickHost.find('/'))) +
                      "\r\nAccept: " + std::string(kBrowserAccept) +
                      "\r\nAccept-Language: " + std::string(language) + "\r\nConnection: keep-alive";
    if (!referer.empty()) {
        request.headers += "\r\nReferer: " + std::string(referer);
    }
    const HttpResponse response = m_http.send(request);
    settled = settled && !transient(response);
    return response.location;
}

std::string LinkResolver::itemIdFromLandingPage(std::string_view url) const
{
    if (std::optional<std::string> cached = m_cache.landingPage(url)) {
        std::string itemId = itemIdFromCoupon(*cached);
        if (!itemId.empty()) {
            return itemId;
        }
    }
    if (m_waiter.stopRequested()) {
        return {};
    }
    const std::string& host = m_config.landingPageHost;
    HttpRequest request;
    request.url = host.empty() ? std::string(url)
                               : TextUtil::replaceAll(url, host + "/coupon/edetail", host + "/cp/coupon");
    request.timeoutSeconds = kLandingSeconds;
    request.headers = "User-Agent: " + std::string(kLandingAgent);
    request.stop = m_waiter.stopToken();
    const HttpResponse response = m_http.send(request);
    if (response.cancelled()) {
        return {};
    }
    std::string itemId = itemIdFromCoupon(response.text);
    m_cache.storeLandingPage(url, response.text);
    // Spaces out the requests to the landing-page service.
    m_waiter.wait(kLandingPauseMs);
    return itemId;
}

std::string LinkResolver::itemIdFromItemUrl(std::string_view url, std::size_t minDigits, IdKeys keys)
{
    const std::span<const std::string_view> removals =
        keys == IdKeys::Scan ? std::span<const std::string_view>(kScanKeys) : std::span(kPoolKeys);
    std::string text(url);
    for (const std::string_view key : removals) {
        if (contains(text, key)) {
            text = removeAll(text, key);
        }
    }
    const std::size_t last = text.rfind("id=");
    if (last == std::string::npos) {
        return {};
    }
    // An upgraded item id is letters, digits and dashes: it is taken whole, as its digits alone
    // would name another item.
    if (std::string upgraded = upgradedItemId(std::string_view(text).substr(last + 3));
        upgraded.size() >= minDigits) {
        return upgraded;
    }
    std::string digits;
    for (const char c : firstChars(std::string_view(text).substr(last + 3), kIdWindow)) {
        if (c >= '0' && c <= '9') {
            digits += c;
        }
    }
    return digits.size() >= minDigits ? digits : std::string();
}

std::string LinkResolver::activityIdFromUrl(std::string_view url)
{
    const std::string text = TextUtil::replaceAll(url, "activityId", "activity_id");
    std::string value = TextUtil::afterLast(text, "activity_id");
    if (contains(value, "&")) {
        value = TextUtil::beforeFirst(value, "&");
    }
    return removeChars(value, "=");
}

std::string LinkResolver::titleLine(std::string_view text)
{
    std::string line;
    for (std::size_t pos = 0; pos <= text.size();) {
        const std::size_t end = std::min(text.find("\r\n", pos), text.size());
        const std::string_view candidate = text.substr(pos, end - pos);
        if (!removeChars(candidate, "\t\n ").empty()) {
            line = std::string(candidate);
            break;
        }
        pos = end + 2;
    }
    if (line.empty()) {
        return {};
    }
    RegexMatcher matcher;
    matcher.search(kManualPattern, line);
    static constexpr std::array<std::string_view, 5> kLabels{"链接", "连接", "下单", ":", "："};
    for (int i = 1; i <= matcher.count(); ++i) {
        line = removeAll(line, matcher.match(i));
        for (const std::string_view label : kLabels) {
            line = removeAll(line, label);
        }
        if (!removeChars(line, " ").empty()) {
            break;
        }
    }
    return line;
}

std::string LinkResolver::stripLinkLines(std::string_view text)
{
    static constexpr std::array<std::string_view, 8> kLabels{
        "链接：", "链接:", "连接：", "连接:", "优惠券：", "优惠券:", "下单：", "下单:"};
    std::string labelled(text);
    for (const std::string_view label : kLabels) {
        labelled = removeAll(labelled, label);
    }
    // Deleting the first line that holds "http" in any case, for as long as the text holds
    // "http", deletes every such line up to the last line holding "http" as written.
    const std::size_t lastHttp = labelled.rfind("http");
    if (lastHttp == std::string::npos) {
        return TextUtil::removeBlankLines(labelled);
    }
    std::string kept;
    bool first = true;
    for (std::size_t pos = 0; pos <= labelled.size();) {
        const std::size_t end = std::min(labelled.find("\r\n", pos), labelled.size());
        const std::string_view line = std::string_view(labelled).substr(pos, end - pos);
        const bool drop = pos <= lastHttp && TextUtil::findIgnoreCase(line, "http") != std::string::npos;
        if (!drop) {
            kept += first ? "" : "\r\n";
            kept += line;
            first = false;
        }
        pos = end + 2;
    }
    return TextUtil::removeBlankLines(kept);
}
