#include "affiliate/AffiliateConverter.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/LinkResolver.h"
#include "affiliate/TopApiClient.h"
#include "affiliate/TopCurrentApi.h"
#include "compose/ChannelName.h"
#include "compose/MessageComposer.h"
#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/HttpError.h"
#include "web/SystemCookies.h"

#include <array>

namespace {

constexpr std::string_view kCouponAgent =
    "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:51.0) Gecko/20100101 Firefox/51.0";
constexpr std::string_view kCouponValidMarker = "retStatus\":0";
constexpr std::string_view kLinkFailure = "获取推广链接失败！";
// The auction-code lookup names a time of its own; the service only wants one there.
constexpr std::string_view kAuctionTime = "1495817107188";

// An answer the high-commission service gives instead of a link: every word must be in it.
struct FailureRule {
    std::array<std::string_view, 2> words;
    std::string_view text;
};
// First match wins: a bad timestamp is also reported as "Invalid", as a bad session is.
constexpr std::array<FailureRule, 5> kFailureRules{{
    {{"arguments:adzone_id", ""},
     "推广位PID设置错误，请检查推广位PID！（正确推广位PID格式：推广位名称（mm_xxx_xxx_xxx）"},
    {{"Invalid", "timestamp"}, "电脑时间不正确，请修改正确时间！"},
    {{"Invalid", "session"}, "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！"},
    {{"请检查site_id和adzone_id是否匹配", ""},
     "推广位PID设置错误，请检查推广位PID！（正确推广位PID格式：推广位名称（mm_xxx_xxx_xxx）！"},
    {{"Missing", "session"}, "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！"},
}};

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

std::string withoutChars(std::string_view text, std::string_view chars)
{
    std::string out;
    for (const char c : text) {
        if (chars.find(c) == std::string_view::npos) {
            out += c;
        }
    }
    return out;
}

// A JSON member written as a string: "name":"value".
std::string member(std::string_view text, std::string_view name)
{
    std::string marker = "\"";
    marker.append(name).append("\":\"");
    return TextUtil::between(text, marker, "\"");
}

std::string firstLine(std::string_view text)
{
    return std::string(text.substr(0, std::min(text.find("\r\n"), text.size())));
}

// The six fields of an item-details answer, as the cache keeps it (slashes plain, commas gone).
// The upgraded method's answer names them alike.
ItemDetails parseDetails(std::string_view text)
{
    ItemDetails d;
    d.title = member(text, "title");
    d.imageUrl = member(text, "pict_url");
    d.originalPrice = member(text, "reserve_price");
    d.finalPrice = member(text, "zk_final_price");
    // With the commas gone, a number ends at the next member's quote.
    d.salesVolume = TextUtil::between(text, "volume\":", "\"");
    d.shopKind = contains(text, "user_type\":1") ? "天猫" : "淘宝";
    return d;
}

} // namespace

bool ItemDetails::complete() const
{
    return !title.empty() && !imageUrl.empty() && !originalPrice.empty() && !finalPrice.empty() &&
           !salesVolume.empty() && !shopKind.empty();
}

// What a conversion gathers on its way to the message.
struct AffiliateConverter::Offer {
    ItemDetails details;
    std::string titleLine;
    std::string recommendation;
    std::string commissionRate;
    std::string couponAmount; // as shown: "" when there is none
    bool hasCoupon = false;
    std::string affiliateLink;
    std::string link; // the link the message carries
    std::string taobaoToken;
};

struct AffiliateConverter::CurrentItem {
    ItemDetails details;
    std::string id; // the id the platform took: the upgraded one after a refusal of an old one
    TopRefusal refusal;
};

AffiliateConverter::AffiliateConverter(Deps deps)
    : m_deps(deps), m_cache(deps.paths), m_shortLinks(deps.services, deps.log, deps.random, deps.waiter)
{
}

std::string AffiliateConverter::posterAmount(std::string_view amount)
{
    for (const std::string_view zeros : {".00", ".0"}) {
        if (amount.ends_with(zeros)) {
            return std::string(amount.substr(0, amount.size() - zeros.size()));
        }
    }
    return std::string(amount);
}

std::string AffiliateConverter::classifyFailure(std::string_view answer)
{
    for (const FailureRule& rule : kFailureRules) {
        if (contains(answer, rule.words[0]) && contains(answer, rule.words[1])) {
            return std::string(rule.text);
        }
    }
    return {};
}

ItemDetails AffiliateConverter::itemDetails(std::string_view itemId)
{
    if (currentMethods()) {
        return currentItem(itemId).details;
    }
    if (const std::optional<std::string> cached = m_cache.item(itemId)) {
        ItemDetails details = parseDetails(*cached);
        if (details.complete()) {
            return details;
        }
    }
    const std::string answer =
        m_deps.api.itemInfo(itemId, "", TopApiClient::kDefaultItemFields, m_deps.waiter.stopToken());
    // A title that held commas loses them: the numbers are read up to the next quote.
    const std::string cleaned = withoutChars(TextUtil::replaceAll(answer, "\\/", "/"), ",");
    if (!cleaned.empty()) {
        m_cache.storeItem(itemId, cleaned);
    }
    return parseDetails(cleaned);
}

std::string AffiliateConverter::couponPage(std::string_view itemId, std::string_view activityId)
{
    HttpRequest request;
    request.url = m_deps.services.landingPageBase +
                  "/cp/coupon?activityId=" + TextUtil::urlEncode(activityId) +
                  "&itemId=" + TextUtil::urlEncode(itemId);
    request.headers = "User-Agent: " + std::string(kCouponAgent);
    request.timeoutSeconds = kCouponPageSeconds;
    request.stop = m_deps.waiter.stopToken();
    const HttpResponse response = HttpClient::send(request);
    if (response.ok()) {
        m_cache.storeCoupon(itemId, activityId, response.text);
    } else if (const std::string line = httpFailureLine("优惠券页面", response.error); !line.empty()) {
        m_deps.log.add(line);
    }
    m_deps.waiter.wait(kPauseMs);
    return response.text;
}

std::string AffiliateConverter::couponAmount(std::string_view itemId, std::string_view activityId)
{
    const auto amount = [](std::string_view text) {
        return withoutChars(TextUtil::between(text, "amount\":", ","), "\"");
    };
    SystemCookies::clear(m_deps.services.taobaoDomain);
    if (const std::optional<std::string> cached = m_cache.coupon(itemId, activityId)) {
        if (std::string found = amount(*cached); !found.empty()) {
            return found;
        }
    }
    if (m_deps.waiter.stopRequested()) {
        return {};
    }
    return amount(couponPage(itemId, activityId));
}

std::string AffiliateConverter::couponValid(std::string_view itemId, std::string_view activityId)
{
    SystemCookies::clear(m_deps.services.taobaoDomain);
    const std::optional<std::string> cached = m_cache.coupon(itemId, activityId);
    if (cached && contains(*cached, kCouponValidMarker)) {
        return std::string(kValid);
    }
    if (m_deps.waiter.stopRequested()) {
        return {};
    }
    return contains(couponPage(itemId, activityId), kCouponValidMarker) ? std::string(kValid) : std::string();
}

SharedLink AffiliateConverter::shareLink(std::string_view link, std::string_view title,
                                         std::string_view imageUrl, std::string_view channel)
{
    std::string shortLink = m_deps.api.shortLink(link, m_deps.waiter.stopToken());
    if (withoutChars(shortLink, " ").empty()) {
        shortLink = std::string(link);
    }
    const ServiceConfig& s = m_deps.services;
    const std::string shareUrl = shortLink + "?un=" + s.shareUn + "&share_crt_v=1&ut_sk=" + s.shareUtSk;
    SharedLink shared;
    shared.taobaoToken = m_deps.api.taobaoToken(title, shareUrl, imageUrl, m_deps.waiter.stopToken());
    shared.promotionLink = shortLink;
    const auto settings = m_deps.settings.snapshot();
    if (settings->选择框_开启短连接) {
        shared.promotionLink =
            m_shortLinks.channelShortForm(*settings, shortLink, channel, shared.taobaoToken, imageUrl);
    }
    return shared;
}

bool AffiliateConverter::fail(std::string_view text)
{
    m_deps.log.add(text);
    return false;
}

std::optional<SharedLink> AffiliateConverter::allianceLink(std::string_view itemId, const PidParts& pid,
                                                           std::string_view channel,
                                                           std::string_view logPrefix,
                                                           std::string_view imageUrl)
{
    if (!m_deps.alliance.ensureLoggedIn(logPrefix, m_deps.waiter)) {
        return std::nullopt;
    }
    const ServiceConfig& s = m_deps.services;
    const std::string answer = m_deps.alliance.get(
        s.alliancePublisherBase + "/common/code/getAuctionCode.json?auctionid=" + std::string(itemId) +
            "&adzoneid=" + pid.adzone + "&siteid=" + pid.site + "&scenes=1&t=" + std::string(kAuctionTime) +
            "&_tb_token_=" + m_deps.alliance.token() + "&pvid=" + s.alliancePvid,
        m_deps.waiter.stopToken());
    SharedLink shared;
    shared.taobaoToken = withoutChars(member(answer, "taoToken"), " ");
    shared.promotionLink = TextUtil::replaceAll(member(answer, "shortLinkUrl"), "\\/", "/");
    if (!m_deps.waiter.wait(kPauseMs)) {
        return std::nullopt;
    }
    if (shared.promotionLink.empty()) {
        fail(kLinkFailure);
        return std::nullopt;
    }
    const auto settings = m_deps.settings.snapshot();
    if (settings->选择框_开启短连接) {
        shared.promotionLink = m_shortLinks.channelShortForm(*settings, shared.promotionLink, channel,
                                                             shared.taobaoToken, imageUrl);
    }
    return shared;
}

bool AffiliateConverter::withoutCoupon(const ConversionRequest& request, const PidParts& pid, Offer& offer)
{
    std::optional<SharedLink> shared =
        allianceLink(request.itemId, pid, request.channel, request.channel + "—", offer.details.imageUrl);
    if (!shared) {
        return false;
    }
    offer.taobaoToken = std::move(shared->taobaoToken);
    offer.link = std::move(shared->promotionLink);
    return true;
}

void AffiliateConverter::withCoupon(const ConversionRequest& request, Offer& offer)
{
    if (!request.activityId.empty()) {
        offer.link += "&activityId=" + request.activityId;
    }
    SharedLink shared = shareLink(offer.link, offer.details.title, offer.details.imageUrl, request.channel);
    offer.taobaoToken = std::move(shared.taobaoToken);
    if (!shared.promotionLink.empty()) {
        offer.link = std::move(shared.promotionLink);
    }
}

std::string AffiliateConverter::compose(const ConversionRequest& request, const Offer& offer) const
{
    if (request.customText && offer.details.complete()) {
        TemplateValues values;
        values.titleLine = offer.titleLine;
        values.itemTitle = offer.details.title;
        values.listPrice = offer.details.originalPrice;
        values.currentPrice = offer.details.finalPrice;
        values.couponAmount = offer.couponAmount;
        values.taobaoToken = offer.taobaoToken;
        values.purchaseLink = offer.link;
        values.recommendation = offer.recommendation;
        values.cutTitle = request.customTitle;
        values.keepTitle = request.keepTitle;
        return m_deps.composer.renderTemplate(
            offer.hasCoupon ? request.couponTemplate : request.plainTemplate, offer.hasCoupon, values);
    }
    return m_deps.composer.composePlain(LinkResolver::stripLinkLines(request.dealText), offer.hasCoupon,
                                        offer.link, offer.taobaoToken);
}

void AffiliateConverter::fill(const ConversionRequest& request, const Settings& settings, const Offer& offer,
                              ProductInfo& product) const
{
    const ItemDetails& d = offer.details;
    product.title = offer.titleLine.empty() ? d.title : offer.titleLine;
    product.imageUrl = d.imageUrl;
    product.originalPrice = d.originalPrice;
    product.finalPrice = posterAmount(d.finalPrice);
    product.salesVolume = d.salesVolume;
    product.shopKind = d.shopKind;
    product.commissionRate = offer.commissionRate;
    product.couponAmount = offer.couponAmount.empty() ? "0" : offer.couponAmount;
    product.priceAfterCoupon = MessageComposer::priceAfterCoupon(d.finalPrice, product.couponAmount);
    product.affiliateLink = offer.affiliateLink;
    product.promotionLink = offer.link;
    product.channelLink =
        m_shortLinks.channelLink(settings, offer.link, request.channel, offer.taobaoToken, d.imageUrl);
    product.taobaoToken = offer.taobaoToken;
    product.recommendation = offer.recommendation;
}

std::string AffiliateConverter::convert(const ConversionRequest& request, ProductInfo& product)
{
    if (currentMethods()) {
        return convertCurrent(request, product);
    }
    Offer offer;
    offer.details = itemDetails(request.itemId);
    const PidParts pid = AllianceSession::parsePid(TextUtil::between(request.pidText, "(", ")"));
    const std::string answer = m_deps.api.privilegeLink(request.itemId, pid.adzone, "1", pid.site, "",
                                                        request.session, m_deps.waiter.stopToken());
    m_cache.recordPrivilegeAnswer(request.itemId, answer);
    if (m_deps.waiter.stopRequested()) {
        return {};
    }
    if (const std::string failure = classifyFailure(answer); !failure.empty()) {
        fail(failure);
        return {};
    }
    offer.titleLine = LinkResolver::titleLine(request.dealText);
    offer.recommendation = MessageComposer::recommendationText(request.dealText);
    offer.commissionRate = member(answer, "max_commission_rate");
    m_commissionRate = offer.commissionRate;
    const std::string infoAmount = TextUtil::between(answer, "元减", "元");
    std::string lookupAmount;
    if (!request.activityId.empty()) {
        lookupAmount = withoutChars(couponAmount(request.itemId, request.activityId), " ");
    }
    offer.couponAmount = posterAmount(lookupAmount.empty() ? infoAmount : lookupAmount);
    offer.hasCoupon = !(infoAmount.empty() && request.activityId.empty());
    offer.affiliateLink = TextUtil::replaceAll(member(answer, "coupon_click_url"), "\\/", "/");
    offer.link = offer.affiliateLink;
    if (offer.link.empty()) {
        fail(kLinkFailure);
        return {};
    }
    if (!offer.hasCoupon) {
        if (!withoutCoupon(request, pid, offer)) {
            return {};
        }
    } else {
        withCoupon(request, offer);
    }
    return finish(request, offer, product);
}

std::string AffiliateConverter::finish(const ConversionRequest& request, const Offer& offer,
                                       ProductInfo& product)
{
    if (m_deps.waiter.stopRequested()) {
        return {};
    }
    const auto settings = m_deps.settings.snapshot();
    const std::string message = TextUtil::removeBlankLines(compose(request, offer));
    fill(request, *settings, offer, product);
    product.message = message;
    product.messageFirstLine = firstLine(message);
    product.messageText = MessageComposer::stripTokenLines(LinkResolver::stripLinkLines(message));
    m_deps.log.add(request.channel + "—商品ID：" + request.itemId + "，推广链接转换完成，佣金比例：" +
                   offer.commissionRate + " 优惠券价格：" + product.couponAmount);
    return message;
}

// --- The methods the live platform still accepts

bool AffiliateConverter::currentMethods() const
{
    return m_deps.settings.snapshot()->单选框_转链方式_当前;
}

std::string AffiliateConverter::upgradedId(const std::string& oldId)
{
    if (const auto known = m_upgradedIds.find(oldId); known != m_upgradedIds.end()) {
        return known->second;
    }
    const std::string answer = TopCurrentApi(m_deps.api).transformIds(oldId, m_deps.waiter.stopToken());
    const std::string newId = TopCurrentApi::newItemId(answer, oldId);
    if (newId.empty()) {
        // The transformation's own refusal tells more than the old id's.
        if (const TopRefusal refused = TopCurrentApi::refusal(answer);
            refused.refused() && !m_deps.waiter.stopRequested()) {
            m_deps.log.add(TopCurrentApi::plainWords(refused, TopCurrentApi::kIdTransform));
        }
        return {};
    }
    m_upgradedIds[oldId] = newId;
    m_deps.log.add("商品ID：" + oldId + " 是升级前的旧商品ID，已换成新商品ID：" + newId);
    return newId;
}

template <typename Ask> std::string AffiliateConverter::askWithNewId(std::string& itemId, Ask ask)
{
    std::string answer = ask(itemId);
    if (TopCurrentApi::refusal(answer).kind != TopRefusal::Kind::OldItemId || m_deps.waiter.stopRequested()) {
        return answer;
    }
    std::string newId = upgradedId(itemId);
    if (newId.empty()) {
        return answer;
    }
    itemId = std::move(newId);
    return ask(itemId);
}

AffiliateConverter::CurrentItem AffiliateConverter::currentItem(std::string_view itemId)
{
    // An old id already upgraded in this run is asked for by its new id at once.
    const auto upgraded = m_upgradedIds.find(itemId);
    CurrentItem item{{}, upgraded != m_upgradedIds.end() ? upgraded->second : std::string(itemId), {}};
    if (const std::optional<std::string> cached = m_cache.item(itemId)) {
        item.details = parseDetails(*cached);
        if (item.details.complete()) {
            // The upgraded method's answer names the id it took, an upgraded one included.
            if (std::string known = member(*cached, "item_id"); !known.empty()) {
                item.id = std::move(known);
            }
            return item;
        }
    }
    const TopCurrentApi api(m_deps.api);
    const std::string answer = askWithNewId(
        item.id, [&](const std::string& id) { return api.itemInfo(id, m_deps.waiter.stopToken()); });
    if (m_deps.waiter.stopRequested()) {
        return item;
    }
    item.refusal = TopCurrentApi::refusal(answer);
    if (item.refusal.refused()) {
        m_deps.log.add(TopCurrentApi::plainWords(item.refusal, TopCurrentApi::kItemInfo));
        return item;
    }
    // Pictures may come without their scheme ("//img...").
    const std::string withScheme =
        TextUtil::replaceAll(answer, "\"pict_url\":\"\\/\\/", "\"pict_url\":\"https:\\/\\/");
    const std::string cleaned = withoutChars(TextUtil::replaceAll(withScheme, "\\/", "/"), ",");
    m_cache.storeItem(itemId, cleaned);
    item.details = parseDetails(cleaned);
    return item;
}

std::string AffiliateConverter::convertCurrent(const ConversionRequest& request, ProductInfo& product)
{
    const CurrentItem item = currentItem(request.itemId);
    if (m_deps.waiter.stopRequested() || item.refusal.kind == TopRefusal::Kind::OldItemId) {
        return {}; // an old id that found no new one fails the link too; said once
    }
    Offer offer;
    offer.details = item.details;
    const PidParts pid = AllianceSession::parsePid(TextUtil::between(request.pidText, "(", ")"));
    const TopCurrentApi api(m_deps.api);
    std::string id = item.id;
    const std::string answer = askWithNewId(id, [&](const std::string& asked) {
        return api.linkConvert(asked, pid, request.session, m_deps.waiter.stopToken());
    });
    m_cache.recordPrivilegeAnswer(request.itemId, answer);
    if (m_deps.waiter.stopRequested()) {
        return {};
    }
    const TopCurrentApi::Link link = TopCurrentApi::parseLink(answer);
    if (link.refusal.refused()) {
        fail(TopCurrentApi::plainWords(link.refusal, request.session.empty()
                                                         ? TopCurrentApi::kLinkConvert
                                                         : TopCurrentApi::kServiceLinkConvert));
        return {};
    }
    offer.titleLine = LinkResolver::titleLine(request.dealText);
    offer.recommendation = MessageComposer::recommendationText(request.dealText);
    offer.commissionRate = link.commissionRate;
    m_commissionRate = offer.commissionRate;
    // The conversion names the coupon it found; the deal's own coupon is looked up only without one.
    std::string amount = link.couponAmount;
    if (amount.empty() && !request.activityId.empty()) {
        amount = withoutChars(couponAmount(request.itemId, request.activityId), " ");
    }
    offer.couponAmount = posterAmount(amount);
    offer.hasCoupon = !amount.empty() || !request.activityId.empty();
    offer.affiliateLink = link.longUrl;
    offer.link = link.shortUrl.empty() ? link.longUrl : link.shortUrl;
    offer.taobaoToken = link.token;
    if (offer.link.empty()) {
        fail(kLinkFailure);
        return {};
    }
    const auto settings = m_deps.settings.snapshot();
    if (settings->选择框_开启短连接) {
        offer.link = m_shortLinks.channelShortForm(*settings, offer.link, request.channel, offer.taobaoToken,
                                                   offer.details.imageUrl);
    }
    return finish(request, offer, product);
}
