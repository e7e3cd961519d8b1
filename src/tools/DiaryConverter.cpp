#include "tools/DiaryConverter.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/TopApiClient.h"
#include "log/ActivityLog.h"
#include "platform/Waiter.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"

namespace {

constexpr std::string_view kClockFailure = "电脑时间不正确，请修改正确时间！";
constexpr std::string_view kAuthorizationFailure =
    "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！";
constexpr std::string_view kLinkFailure = "获取推广链接失败！";

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// Blanks inside the text go too, not just those at the ends: "2 0" becomes "20".
std::string withoutBlanks(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

} // namespace

// The other members are built from m_deps, not from the moved-from parameter, so m_deps must stay
// the first member declared. It holds references, so the objects behind them must outlive the
// converter.
DiaryConverter::DiaryConverter(Deps deps)
    : m_deps(std::move(deps)), m_links(m_deps.services, m_deps.paths, m_deps.log, m_deps.waiter),
      m_converter({m_deps.services, m_deps.paths, m_deps.settings, m_deps.api, m_deps.alliance,
                   m_deps.composer, m_deps.log, m_deps.waiter, m_deps.random}),
      m_cache(m_deps.paths)
{
}

// Looks for fragments anywhere in the answer, case-sensitively. The clock test comes first, so an
// answer naming both timestamp and session is reported as a clock problem. An empty result means
// only that no known failure matched; convert() still has to check for a link.
std::string DiaryConverter::failure(std::string_view answer)
{
    if (contains(answer, "Invalid") && contains(answer, "timestamp")) {
        return std::string(kClockFailure);
    }
    if ((contains(answer, "Invalid") && contains(answer, "session")) ||
        contains(answer, "请检查site_id和adzone_id是否匹配") ||
        (contains(answer, "Missing") && contains(answer, "session"))) {
        return std::string(kAuthorizationFailure);
    }
    return {};
}

std::optional<DiaryProduct> DiaryConverter::convert(std::string_view dealText)
{
    const std::string prefix(kLogPrefix);
    ActivityLog& log = m_deps.log;
    log.add(prefix + "正在解析数据！");
    const ParsedLinks ids = m_links.findProductIds(dealText, LinkResolver::kPoolPattern, kLogPrefix);
    if (ids.stopped) {
        return std::nullopt;
    }
    if (ids.landingPageFailed || ids.itemId.empty()) {
        log.add(prefix + "解析数据失败，没有获取到商品ID！");
        return std::nullopt;
    }
    if (m_deps.inDiary(ids.itemId)) {
        log.add(prefix + "过滤重复数据，商品ID：" + ids.itemId);
        return std::nullopt;
    }
    const ItemDetails details = m_converter.itemDetails(ids.itemId);
    if (m_deps.waiter.stopRequested()) {
        return std::nullopt;
    }
    // Without them the block would show no picture, no title and a price of minus the coupon.
    if (details.title.empty() || details.imageUrl.empty() || details.finalPrice.empty()) {
        log.add(prefix + "获取商品信息失败，跳过此条商品，商品ID：" + ids.itemId);
        return std::nullopt;
    }
    const auto settings = m_deps.settings.snapshot();
    if (!ids.activityId.empty() && settings->选择框_没券不进行转发) {
        const bool valid = !m_converter.couponValid(ids.itemId, ids.activityId).empty();
        if (m_deps.waiter.stopRequested()) {
            return std::nullopt;
        }
        log.add("商品ID：" + ids.itemId + (valid ? " 优惠券正常！" : " 优惠券失效，跳过此条商品！"));
        if (!valid) {
            return std::nullopt;
        }
    }
    const PidParts pid = AllianceSession::parsePid(TextUtil::between(settings->组合框_pid日记, "(", ")"));
    const std::string answer = m_deps.api.privilegeLink(
        ids.itemId, pid.adzone, "1", pid.site, "", settings->编辑框_ccess_token, m_deps.waiter.stopToken());
    m_cache.recordPrivilegeAnswer(ids.itemId, answer);
    if (m_deps.waiter.stopRequested()) {
        return std::nullopt;
    }
    if (const std::string text = failure(answer); !text.empty()) {
        log.add(text);
        return std::nullopt;
    }
    const std::string answerAmount = TextUtil::between(answer, "元减", "元");
    const std::string clickUrl =
        TextUtil::replaceAll(TextUtil::between(answer, "coupon_click_url\":\"", "\""), "\\/", "/");
    if (clickUrl.empty()) {
        log.add(kLinkFailure);
        return std::nullopt;
    }
    DiaryProduct product;
    product.itemId = ids.itemId;
    product.title = details.title;
    product.price = details.finalPrice;
    product.pictureUrl = details.imageUrl;
    if (answerAmount.empty() && ids.activityId.empty()) {
        const std::optional<SharedLink> shared =
            m_converter.allianceLink(ids.itemId, pid, kChannel, kLogPrefix, details.imageUrl);
        if (!shared) {
            return std::nullopt;
        }
        product.link = shared->promotionLink;
    } else {
        const std::string link =
            ids.activityId.empty() ? clickUrl : clickUrl + "&activityId=" + ids.activityId;
        const SharedLink shared = m_converter.shareLink(link, details.title, details.imageUrl, kChannel);
        product.link = shared.promotionLink.empty() ? link : shared.promotionLink;
        product.couponValue = withoutBlanks(
            ids.activityId.empty() ? answerAmount : m_converter.couponAmount(ids.itemId, ids.activityId));
        // A coupon page that no longer names the amount: the answer's coupon text still does.
        if (product.couponValue.empty()) {
            product.couponValue = withoutBlanks(answerAmount);
        }
    }
    if (m_deps.waiter.stopRequested()) {
        return std::nullopt;
    }
    return product;
}
