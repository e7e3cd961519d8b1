/*
 * Builds the parameters of a few gateway methods, sends them as JSON calls through the client, and
 * turns the answers into plain values. The request methods hand back text only: what linkConvert()
 * returns goes to parseLink(), transformIds() to newItemId(), orderDetails() to parseOrders(). The
 * link and order parsers run refusal() first and, when it reports one, return it with the other
 * fields empty. probe() does both halves itself and words the result for the log. Nothing is
 * remembered between calls, so a caller reading several order pages carries the page number and
 * position index along.
 */
#include "affiliate/TopCurrentApi.h"

#include "affiliate/TopApiClient.h"
#include "text/JsonValue.h"
#include "text/TextUtil.h"

#include <array>

namespace {

using Kind = TopRefusal::Kind;

// Empty text is blank as well, because the search then finds no other character.
bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool contains(std::string_view text, std::string_view what)
{
    return text.find(what) != std::string_view::npos;
}

// A text as a JSON string, quotes included.
std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        // The cast matters: where char is signed, the bytes of Chinese text are negative and would
        // be dropped as if they were control characters. Real control characters are left out, so
        // none has to be escaped.
        if (static_cast<unsigned char>(c) >= 0x20) {
            out += c;
        }
    }
    return out + "\"";
}

// The first match wins, so the order of the tests decides mixed cases: code "7" with a sub_code
// starting "isv.permission" is RateLimited, not MethodPermission. Codes are compared as text.
Kind classify(const JsonValue& error)
{
    const std::string& code = error["code"].text();
    const std::string& msg = error["msg"].text();
    const std::string& subCode = error["sub_code"].text();
    const std::string& subMsg = error["sub_msg"].text();
    if (code == "7" || subCode.starts_with("accesscontrol") || subCode == "50002" || subCode == "9100" ||
        subCode == "3000") {
        return Kind::RateLimited;
    }
    if (code == "11" || subCode.starts_with("isv.permission")) {
        return Kind::MethodPermission;
    }
    if (code == "26" || code == "27" || contains(subCode, "session")) {
        return Kind::SessionExpired;
    }
    if (subCode == "-4003" || subCode == "1912" || contains(subMsg, "升级后的新商品ID")) {
        return Kind::OldItemId;
    }
    if (subCode == "1911" || contains(subMsg, "sceneId权限")) {
        return Kind::ScenePermission;
    }
    // Reached only when the scene test has failed, so a sub_msg that names both sceneId权限 and
    // adzone_id counts as a scene refusal.
    if (subCode == "2" || subCode == "4" || subCode == "isv.pid-not-correct" || contains(msg, "adzone_id") ||
        contains(subCode, "adzone") || contains(subMsg, "adzone_id")) {
        return Kind::PositionPermission;
    }
    return Kind::Other;
}

// With msg "A" and sub_msg "B" this gives "A：B", with sub_msg alone "B", and with neither "code "
// followed by the code, so the user still has something to quote.
std::string errorWords(const JsonValue& error)
{
    std::string words = error["msg"].text();
    const std::string& subMsg = error["sub_msg"].text();
    if (!subMsg.empty()) {
        words += (words.empty() ? "" : "：") + subMsg;
    }
    return words.empty() ? "code " + error["code"].text() : words;
}

// The answer's body under its one response member (tbk_..._response), whatever the variant.
const JsonValue& responseBody(const JsonValue& doc)
{
    // error_response ends in the same suffix and has to be excluded, or an error would be read as
    // a result.
    for (const auto& [name, value] : doc.members()) {
        if (name.ends_with("_response") && name != "error_response") {
            return value;
        }
    }
    // Looks up a name the answer is not expected to have, for the empty value that yields; callers
    // can then go on indexing without testing for a missing body.
    return doc["none"];
}

// A list the platform writes as {"list":{"list":[...]}}, or plainly as an array.
const std::vector<JsonValue>& listOf(const JsonValue& holder, std::string_view name)
{
    // The returned reference points into the parsed document, so the caller must keep that
    // document alive while using the list.
    const JsonValue& outer = holder[name];
    return outer.items().empty() ? outer[name].items() : outer.items();
}

struct Label {
    std::string_view method;
    std::string_view text;
};
// Keep this in step with the method constants: a method without an entry is shown to the user by
// its raw name.
constexpr std::array<Label, 5> kLabels = {{
    {TopCurrentApi::kItemInfo, "商品详情（升级版）"},
    {TopCurrentApi::kLinkConvert, "万能转链"},
    {TopCurrentApi::kServiceLinkConvert, "万能转链（服务商授权）"},
    {TopCurrentApi::kIdTransform, "旧商品ID转换"},
    {TopCurrentApi::kOrderDetails, "订单明细"},
}};

} // namespace

// Only a reference is kept, so the client must outlive this object.
TopCurrentApi::TopCurrentApi(const TopApiClient& client) : m_client(client) {}

std::string TopCurrentApi::call(std::string_view method,
                                std::vector<std::pair<std::string, std::string>> parameters,
                                std::string_view session, std::stop_token stop) const
{
    // All requests of this class pass through here, so each answer has been sanitised as UTF-8
    // before a parser or the log sees it.
    return TextUtil::sanitizeUtf8(
        m_client.call(method, std::move(parameters), "json", session, std::move(stop)));
}

std::string TopCurrentApi::itemInfo(std::string_view itemIds, std::stop_token stop) const
{
    return call(kItemInfo, {{"item_id", std::string(itemIds)}}, {}, std::move(stop));
}

std::string TopCurrentApi::linkConvert(std::string_view itemId, const PidParts& pid, std::string_view session,
                                       std::stop_token stop) const
{
    // item_dto is a JSON text inside an ordinary parameter: the id 123 becomes
    // [{"item_id":"123"}]. The id is quoted because newer ones are not numbers.
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"adzone_id", pid.adzone},
        {"item_dto", "[{\"item_id\":" + jsonString(itemId) + "}]"},
    };
    // The session alone picks the method; site_id is added only for the variant that takes a
    // session.
    if (session.empty()) {
        return call(kLinkConvert, std::move(parameters), {}, std::move(stop));
    }
    parameters.emplace_back("site_id", pid.site);
    return call(kServiceLinkConvert, std::move(parameters), session, std::move(stop));
}

std::string TopCurrentApi::transformIds(std::string_view itemIds, std::stop_token stop) const
{
    return call(kIdTransform, {{"item_ids", std::string(itemIds)}}, {}, std::move(stop));
}

std::string TopCurrentApi::orderDetails(const OrderQuery& query, std::string_view session,
                                        std::stop_token stop) const
{
    std::vector<std::pair<std::string, std::string>> parameters = {
        {"query_type", "1"},
        {"start_time", query.startTime},
        {"end_time", query.endTime},
        {"page_no", std::to_string(query.pageNo)},
        {"page_size", std::to_string(kOrderPageSize)},
        {"order_scene", "1"},
    };
    // The first page has no index and sends neither parameter; later pages must send both
    // together.
    if (!query.positionIndex.empty()) {
        parameters.emplace_back("position_index", query.positionIndex);
        parameters.emplace_back("jump_type", "1");
    }
    return call(kOrderDetails, std::move(parameters), session, std::move(stop));
}

std::vector<TopCurrentApi::Permission> TopCurrentApi::probe(const PidParts& pid, std::string_view session,
                                                            std::stop_token stop) const
{
    // The client drops parameters with empty values, so an unset site or adzone is filled with "1"
    // to keep the parameter in the request.
    const PidParts position{pid.member, pid.site.empty() ? "1" : pid.site,
                            pid.adzone.empty() ? "1" : pid.adzone};
    // Values no real item or order has: a method the application may call answers them with a
    // business error, one it may not call with a refusal of the method.
    const std::string probeId = "1";
    // The initialisers run in written order, so the calls go out one after another: five with a
    // session, four without. Each gets its own copy of the stop token, since moving it would leave
    // the later calls without one.
    const struct {
        std::string_view method;
        std::string answer;
    } asked[] = {
        {kItemInfo, itemInfo(probeId, stop)},
        {kLinkConvert, linkConvert(probeId, position, {}, stop)},
        {kServiceLinkConvert,
         session.empty() ? std::string() : linkConvert(probeId, position, session, stop)},
        {kIdTransform, transformIds(probeId, stop)},
        // A minute long ago: refused as too old by a platform that lets the application ask.
        {kOrderDetails, orderDetails({"2000-01-01 00:00:00", "2000-01-01 00:01:00", 1, {}}, session, stop)},
    };
    std::vector<Permission> permissions;
    for (const auto& [method, answer] : asked) {
        Permission permission{method, false, {}};
        const TopRefusal refused = refusal(answer);
        // This test must come first: the skipped call left an empty answer, which refusal()
        // reports as NoAnswer, and the user would be told to check the network instead of to
        // authorise.
        if (method == kServiceLinkConvert && session.empty()) {
            permission.words = std::string(label(method)) + "：需要先点击【授权登录】完成授权才能检测";
        } else if (refused.kind == Kind::MethodPermission || refused.kind == Kind::ScenePermission ||
                   refused.kind == Kind::NoAnswer || refused.kind == Kind::SessionExpired ||
                   refused.kind == Kind::RateLimited) {
            permission.words = plainWords(refused, method);
        } else {
            // A refusal about the values, such as PositionPermission or OldItemId, also lands
            // here: the platform had to accept the method before it could object to them.
            permission.callable = true;
            permission.words = std::string(label(method)) + "：可以调用";
        }
        permissions.push_back(std::move(permission));
    }
    return permissions;
}

TopRefusal TopCurrentApi::refusal(std::string_view answer)
{
    // Tested before parsing, so that silence is told apart from an answer that is not JSON, which
    // becomes Other.
    if (blank(answer)) {
        return {Kind::NoAnswer, {}};
    }
    const std::optional<JsonValue> doc = JsonValue::parse(answer);
    if (!doc) {
        return {Kind::Other, "开放平台的回答无法识别"};
    }
    const JsonValue& error = (*doc)["error_response"];
    if (!error.isObject()) {
        return {};
    }
    return {classify(error), errorWords(error)};
}

TopCurrentApi::Link TopCurrentApi::parseLink(std::string_view answer)
{
    Link link;
    link.refusal = refusal(answer);
    if (link.refusal.refused()) {
        return link;
    }
    // Parsed a second time, but without a check: refusal() has already turned down text that does
    // not parse.
    const std::optional<JsonValue> doc = JsonValue::parse(answer);
    const std::vector<JsonValue>& entries = listOf(responseBody(*doc)["data"], "item_url_list");
    if (entries.empty()) {
        link.refusal = {Kind::Other, "没有转链结果"};
        return link;
    }
    const JsonValue& entry = entries.front();
    const std::string& code = entry["code"].text();
    if (!code.empty() && code != "0") {
        // An entry of its own refused: "无权限" is about the position it was asked for.
        link.refusal = {code == "1001" ? Kind::PositionPermission : Kind::Other, entry["msg"].text()};
        return link;
    }
    const JsonValue& coupon = entry["coupon_info_dto"];
    const JsonValue& urls = entry["link_info_dto"];
    // Prefers the id the platform reports with the links and falls back to the one that was sent
    // in.
    link.itemId = urls["item_id"].text().empty() ? entry["input_item_id"].text() : urls["item_id"].text();
    link.commissionRate = entry["promotion_info_dto"]["commission_rate"].text();
    // Both are needed. With an amount of "10" but no coupon short link, the coupon fields stay
    // empty and the plain links are used, so a coupon is not announced with a link that lacks it.
    const bool withCoupon =
        !coupon["coupon_amount"].text().empty() && !urls["coupon_short_url"].text().empty();
    if (withCoupon) {
        link.couponAmount = coupon["coupon_amount"].text();
        link.couponActivityId = coupon["activity_id"].text();
    }
    // The prefix selects all three fields at once, such as coupon_long_url, coupon_short_url and
    // coupon_short_tpwd, so link and token belong to the same offer.
    const std::string kind = withCoupon ? "coupon" : "cps";
    link.longUrl = urls[kind + "_long_url"].text();
    link.shortUrl = urls[kind + "_short_url"].text();
    link.token = urls[kind + "_short_tpwd"].text();
    return link;
}

std::string TopCurrentApi::newItemId(std::string_view answer, std::string_view oldId)
{
    const std::optional<JsonValue> doc = JsonValue::parse(answer);
    if (!doc) {
        return {};
    }
    // An error answer needs no test of its own: it has no response body, the list is empty and the
    // result is "". Entries are matched by the old id, not by position.
    for (const JsonValue& entry : listOf(responseBody(*doc)["results"], "item_id_transform_d_t_o")) {
        if (entry["original_item_id"].text() == oldId) {
            return entry["item_id"].text();
        }
    }
    return {};
}

TopCurrentApi::OrderPage TopCurrentApi::parseOrders(std::string_view answer)
{
    OrderPage page;
    page.refusal = refusal(answer);
    if (page.refusal.refused()) {
        return page;
    }
    const std::optional<JsonValue> doc = JsonValue::parse(answer);
    const JsonValue& data = responseBody(*doc)["data"];
    for (const JsonValue& entry : listOf(data["results"], "publisher_order_dto")) {
        // The values fill Order by position and all are strings, so a swapped pair would still
        // compile; keep them in the order of the struct's fields.
        page.orders.push_back({entry["tk_create_time"].text(), entry["trade_parent_id"].text(),
                               entry["item_id"].text(), entry["item_title"].text(), entry["tk_status"].text(),
                               entry["income_rate"].text(), entry["pub_share_rate"].text(),
                               entry["alipay_total_price"].text(), entry["pub_share_pre_fee"].text(),
                               entry["adzone_id"].text()});
    }
    // Any text other than "true", including a missing member, ends the paging.
    page.hasNext = data["has_next"].text() == "true";
    page.positionIndex = data["position_index"].text();
    return page;
}

std::string_view TopCurrentApi::label(std::string_view method)
{
    for (const Label& entry : kLabels) {
        if (entry.method == method) {
            return entry.text;
        }
    }
    // An unknown method comes back as the caller's own view, valid only as long as the text behind
    // it.
    return method;
}

std::string TopCurrentApi::plainWords(const TopRefusal& refusal, std::string_view method)
{
    std::string words = std::string(label(method)) + "被开放平台拒绝：";
    switch (refusal.kind) {
    case Kind::None:
        return {};
    case Kind::NoAnswer:
        // Leaves out the prefix built above, because nothing was refused when no answer came.
        return std::string(label(method)) + "：开放平台没有回答，请检查网络和 services.ini 的开放平台设置！";
    case Kind::MethodPermission:
        return words + "应用没有这个接口的权限，请到淘宝开放平台为应用申请该接口的权限包，或在【联盟】页改用"
                       "文档接口转链！";
    case Kind::ScenePermission:
        return words + "应用没有这个场景的权限，请向淘宝联盟申请场景权限，或在【联盟】页改用文档接口转链！";
    case Kind::PositionPermission:
        return words + "推广位不属于授权的联盟账号或推广位PID设置错误，请检查推广位PID！";
    case Kind::RateLimited:
        return words + "调用太频繁，已被限流，请稍后再试，或加大发送之间的等待时间！";
    case Kind::OldItemId:
        return words + "这是升级前的旧商品ID，且没能换成新商品ID，请改发带有新商品链接的文案！";
    case Kind::SessionExpired:
        return words + "授权已过期或无效，请在【联盟】页点击【授权登录】重新授权！";
    case Kind::Other:
        break;
    }
    // Only Other gets here; it has no advice of its own, so the platform's words are shown.
    return words + (refusal.detail.empty() ? std::string("未知错误") : refusal.detail);
}
