#include "fakes/FakeTopGateway.h"

#include "text/JsonValue.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace {

constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;
constexpr std::int64_t kAllowedSkewSeconds = 600;
constexpr std::size_t kMaxItemIds = 20;
constexpr std::int64_t kMaxOrderWindowSeconds = 3 * 3600;
constexpr std::int64_t kOrderHistorySeconds = 90 * 86400;
constexpr int kMaxOrderPageSize = 100;

std::vector<std::string> splitIds(const std::string& list)
{
    std::vector<std::string> ids;
    std::size_t start = 0;
    while (start <= list.size()) {
        const std::size_t comma = std::min(list.find(',', start), list.size());
        if (comma > start) {
            ids.push_back(list.substr(start, comma - start));
        }
        start = comma + 1;
    }
    return ids;
}

// "2019-04-05 12:18:22" as seconds of its own (naive) clock; nullopt when malformed.
std::optional<std::int64_t> stampSeconds(const std::string& stamp)
{
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (stamp.size() != 19 ||
        std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return std::nullopt;
    }
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return static_cast<std::int64_t>(timegm(&t));
}

// What a page hands back for the next one to name.
std::string positionIndex(int pageNo)
{
    std::string index = "p";
    index += std::to_string(pageNo);
    return index;
}

std::string orderError(const char* subCode, const char* subMsg)
{
    return FakeTopAnswers::errorJson(15, "Remote service error", subCode, subMsg);
}

bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::int64_t machineNowMillis()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

} // namespace

FakeTopGateway::FakeTopGateway(std::string appKey, std::string appSecret)
    : m_appKey(std::move(appKey)), m_appSecret(std::move(appSecret))
{
    const FakeItem standard;
    m_items[standard.id] = standard;
    m_fake.server().Post(kPath, [this](const httplib::Request& req, httplib::Response& res) {
        const bool json = req.get_param_value("format") == "json";
        res.set_content(answer(req), json ? "application/json;charset=UTF-8" : "text/xml;charset=UTF-8");
    });
}

void FakeTopGateway::setValidSession(std::string session)
{
    std::lock_guard lock(m_mutex);
    m_validSession = std::move(session);
}

void FakeTopGateway::setSite(std::string siteId)
{
    std::lock_guard lock(m_mutex);
    m_site = std::move(siteId);
}

void FakeTopGateway::addItem(FakeItem item)
{
    std::lock_guard lock(m_mutex);
    m_items[item.id] = std::move(item);
}

void FakeTopGateway::setPrivilegeAnswer(const std::string& itemId, std::string answer)
{
    std::lock_guard lock(m_mutex);
    m_privilegeAnswers[itemId] = std::move(answer);
}

void FakeTopGateway::setTimeSource(TimeSource now)
{
    std::lock_guard lock(m_mutex);
    m_now = std::move(now);
}

std::string FakeTopGateway::beijingTime(std::int64_t unixMillis)
{
    const std::time_t seconds = static_cast<std::time_t>(unixMillis / 1000 + kBeijingOffsetSeconds);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[80];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string FakeTopGateway::answer(const httplib::Request& req) const
{
    const bool json = req.get_param_value("format") == "json";
    const auto error = [json](int code, const char* msg, const char* subCode = "", const char* subMsg = "") {
        return json ? FakeTopAnswers::errorJson(code, msg, subCode, subMsg)
                    : FakeTopAnswers::errorXml(code, msg, subCode, subMsg);
    };
    if (req.get_param_value("app_key") != m_appKey) {
        return error(29, "Invalid app Key");
    }
    if (!signatureMatches(req)) {
        return error(25, "Invalid signature");
    }
    if (!timestampFresh(req.get_param_value("timestamp"))) {
        return error(31, "Invalid timestamp", "isv.invalid-timestamp", "timestamp is out of range");
    }
    return dispatch(req, json);
}

std::string FakeTopGateway::itemInfo(const httplib::Request& req) const
{
    const auto it = m_items.find(req.get_param_value("num_iids"));
    if (it == m_items.end()) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist", "商品不存在");
    }
    return FakeTopAnswers::itemInfoJson(it->second);
}

std::string FakeTopGateway::privilege(const httplib::Request& req) const
{
    const std::string itemId = req.get_param_value("item_id");
    if (const auto fixed = m_privilegeAnswers.find(itemId); fixed != m_privilegeAnswers.end()) {
        return fixed->second;
    }
    const std::string session = req.get_param_value("session");
    if (session.empty()) {
        return FakeTopAnswers::errorJson(26, "Missing session");
    }
    if (session != m_validSession) {
        return FakeTopAnswers::errorJson(27, "Invalid session", "invalid-sessionkey", "SessionKey非法");
    }
    const std::string adzone = req.get_param_value("adzone_id");
    if (!allDigits(adzone)) {
        return FakeTopAnswers::errorJson(41, "Invalid arguments:adzone_id");
    }
    if (req.get_param_value("site_id") != m_site) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.site-adzone-mismatch",
                                         "请检查site_id和adzone_id是否匹配");
    }
    const auto it = m_items.find(itemId);
    if (it == m_items.end()) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist",
                                         "该商品不支持推广");
    }
    return FakeTopAnswers::privilegeJson(it->second, adzone);
}

std::string FakeTopGateway::dispatch(const httplib::Request& req, bool json) const
{
    std::lock_guard lock(m_mutex);
    const std::string method = req.get_param_value("method");
    if (m_deniedMethods.contains(method)) {
        return FakeTopAnswers::refusalJson(FakeRefusal::MethodPermission);
    }
    if (const auto refusal = m_refusals.find(method); refusal != m_refusals.end()) {
        return FakeTopAnswers::refusalJson(refusal->second);
    }
    if (const auto later = m_laterRefusals.find(method); later != m_laterRefusals.end()) {
        if (later->second.answered <= 0) {
            return FakeTopAnswers::refusalJson(later->second.refusal);
        }
        --later->second.answered;
    }
    if (method == "taobao.tbk.item.info.upgrade.get") {
        return itemInfoUpgrade(req);
    }
    if (method == "taobao.tbk.dg.general.link.convert" || method == "taobao.tbk.sc.general.link.convert") {
        return linkConvert(req, method == "taobao.tbk.sc.general.link.convert");
    }
    if (method == "taobao.tbk.itemid.ineffective.transform") {
        return transform(req);
    }
    if (method == "taobao.tbk.order.details.get") {
        return orderDetails(req);
    }
    if (method == "taobao.tbk.item.info.get") {
        return itemInfo(req);
    }
    if (method == "taobao.tbk.privilege.get") {
        return privilege(req);
    }
    if (method == "taobao.tbk.spread.get") {
        std::string url = TextUtil::between(req.get_param_value("requests"), "\"url\":\"", "\"");
        std::erase(url, '\\');
        if (url.empty()) {
            return FakeTopAnswers::errorXml(41, "Missing required arguments:requests");
        }
        return json ? FakeTopAnswers::spreadJson(FakeTopAnswers::shortUrlFor(url))
                    : FakeTopAnswers::spreadXml(FakeTopAnswers::shortUrlFor(url));
    }
    if (method == "taobao.tbk.tpwd.create") {
        const std::string url = req.get_param_value("url");
        if (req.get_param_value("text").empty() || !url.starts_with("https://")) {
            return FakeTopAnswers::errorXml(41, "Invalid arguments:url");
        }
        return json ? FakeTopAnswers::tpwdJson(FakeTopAnswers::tokenFor(url))
                    : FakeTopAnswers::tpwdXml(FakeTopAnswers::tokenFor(url));
    }
    return FakeTopAnswers::errorJson(22, "Invalid method");
}

bool FakeTopGateway::signatureMatches(const httplib::Request& req) const
{
    // Form values arrive decoded; an empty value would not have been signed.
    std::map<std::string, std::string> sorted;
    for (const auto& [name, value] : req.params) {
        if (name != "sign" && !value.empty()) {
            sorted[name] = value;
        }
    }
    std::string text = m_appSecret;
    for (const auto& [name, value] : sorted) {
        text += name + value;
    }
    text += m_appSecret;
    return TextUtil::toUpperAscii(TextUtil::md5Hex(text)) == req.get_param_value("sign");
}

bool FakeTopGateway::timestampFresh(const std::string& stamp) const
{
    const std::optional<std::int64_t> local = stampSeconds(stamp);
    if (!local) {
        return false;
    }
    const std::int64_t sent = *local - kBeijingOffsetSeconds;
    std::int64_t now = 0;
    {
        std::lock_guard lock(m_mutex);
        now = nowMillisLocked();
    }
    const std::int64_t diff = sent - now / 1000;
    return diff <= kAllowedSkewSeconds && diff >= -kAllowedSkewSeconds;
}

std::int64_t FakeTopGateway::nowMillisLocked() const
{
    return m_now ? m_now() : machineNowMillis();
}

void FakeTopGateway::setMethodAllowed(const std::string& method, bool allowed)
{
    std::lock_guard lock(m_mutex);
    if (allowed) {
        m_deniedMethods.erase(method);
    } else {
        m_deniedMethods.insert(method);
    }
}

void FakeTopGateway::setRefusal(const std::string& method, FakeRefusal refusal)
{
    std::lock_guard lock(m_mutex);
    m_refusals[method] = refusal;
}

void FakeTopGateway::refuseAfter(const std::string& method, int answered, FakeRefusal refusal)
{
    std::lock_guard lock(m_mutex);
    m_laterRefusals[method] = {answered, refusal};
}

void FakeTopGateway::clearRefusals()
{
    std::lock_guard lock(m_mutex);
    m_refusals.clear();
    m_laterRefusals.clear();
}

void FakeTopGateway::setOrderPagesEndless(bool endless)
{
    std::lock_guard lock(m_mutex);
    m_endlessOrderPages = endless;
}

void FakeTopGateway::setAdzones(std::set<std::string> adzones)
{
    std::lock_guard lock(m_mutex);
    m_adzones = std::move(adzones);
}

void FakeTopGateway::addOrder(FakeOrder order)
{
    std::lock_guard lock(m_mutex);
    m_orders.push_back(std::move(order));
}

const FakeItem* FakeTopGateway::findItem(const std::string& id, bool& old) const
{
    old = false;
    for (const auto& [key, item] : m_items) {
        if (item.currentId() == id) {
            return &item;
        }
        if (!item.newId.empty() && item.id == id) {
            old = true;
            return &item;
        }
    }
    return nullptr;
}

std::string FakeTopGateway::itemInfoUpgrade(const httplib::Request& req) const
{
    const std::vector<std::string> ids = splitIds(req.get_param_value("item_id"));
    if (ids.empty()) {
        return FakeTopAnswers::errorJson(41, "Missing required arguments:item_id");
    }
    if (ids.size() > kMaxItemIds) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.invalid-parameter",
                                         "一次最多查询20个商品");
    }
    std::vector<FakeItem> found;
    for (const std::string& id : ids) {
        bool old = false;
        if (const FakeItem* item = findItem(id, old)) {
            if (old) {
                return FakeTopAnswers::refusalJson(FakeRefusal::OldItemId);
            }
            found.push_back(*item);
        }
    }
    return FakeTopAnswers::itemInfoUpgradeJson(found);
}

std::string FakeTopGateway::linkConvert(const httplib::Request& req, bool serviceProvider) const
{
    const std::string responseName =
        serviceProvider ? "tbk_sc_general_link_convert_response" : "tbk_dg_general_link_convert_response";
    const std::string adzone = req.get_param_value("adzone_id");
    if (adzone.empty()) {
        return FakeTopAnswers::errorJson(41, "Missing required arguments:adzone_id");
    }
    if (!allDigits(adzone)) {
        return FakeTopAnswers::errorJson(41, "Invalid arguments:adzone_id");
    }
    if (serviceProvider) {
        const std::string session = req.get_param_value("session");
        if (session.empty()) {
            return FakeTopAnswers::errorJson(26, "Missing session");
        }
        if (session != m_validSession) {
            return FakeTopAnswers::refusalJson(FakeRefusal::SessionExpired);
        }
        if (req.get_param_value("site_id").empty()) {
            return FakeTopAnswers::errorJson(41, "Missing required arguments:site_id");
        }
        if (req.get_param_value("site_id") != m_site) {
            return FakeTopAnswers::refusalJson(FakeRefusal::PositionPermission);
        }
    }
    const std::optional<JsonValue> dto = JsonValue::parse(req.get_param_value("item_dto"));
    const std::string itemId = dto && !dto->items().empty() ? dto->items().front()["item_id"].text() : "";
    if (itemId.empty()) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.invalid-parameter",
                                         "item_dto 不合法");
    }
    if (!m_adzones.empty() && !m_adzones.contains(adzone)) {
        return FakeTopAnswers::linkEntryRefusalJson(responseName, itemId, 1001, "无权限");
    }
    bool old = false;
    const FakeItem* item = findItem(itemId, old);
    if (old) {
        return FakeTopAnswers::refusalJson(FakeRefusal::OldItemId);
    }
    if (item == nullptr) {
        return FakeTopAnswers::linkEntryRefusalJson(responseName, itemId, 10000,
                                                    "该itemId对应的宝贝已下架或非淘客宝贝");
    }
    return FakeTopAnswers::linkConvertJson(responseName, *item, adzone);
}

std::string FakeTopGateway::transform(const httplib::Request& req) const
{
    const std::vector<std::string> ids = splitIds(req.get_param_value("item_ids"));
    if (ids.empty()) {
        return FakeTopAnswers::errorJson(41, "Missing required arguments:item_ids");
    }
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const std::string& id : ids) {
        bool old = false;
        if (const FakeItem* item = findItem(id, old); item != nullptr && old) {
            pairs.emplace_back(id, item->newId);
        }
    }
    return FakeTopAnswers::transformJson(pairs);
}

std::string FakeTopGateway::orderDetails(const httplib::Request& req) const
{
    const std::optional<std::int64_t> start = stampSeconds(req.get_param_value("start_time"));
    const std::optional<std::int64_t> end = stampSeconds(req.get_param_value("end_time"));
    if (!start || !end) {
        return orderError("2000", "开始时间或结束时间参数非法");
    }
    if (*start >= *end) {
        return orderError("2001", "开始时间应该小于结束时间");
    }
    const std::int64_t beijingNow = nowMillisLocked() / 1000 + kBeijingOffsetSeconds;
    if (*start > beijingNow) {
        return orderError("2002", "请求参数非法，开始时间应该小于当前时间");
    }
    if (*start < beijingNow - kOrderHistorySeconds) {
        return orderError("2004", "开始时间应该大于最近90天");
    }
    if (*end - *start > kMaxOrderWindowSeconds) {
        return orderError("2007", "亲，订单查询时间段日常要求不超过3个小时");
    }
    const std::string sizeText = req.get_param_value("page_size");
    const std::string pageText = req.get_param_value("page_no");
    const int pageSize = sizeText.empty() ? 20 : std::atoi(sizeText.c_str());
    const int pageNo = pageText.empty() ? 1 : std::atoi(pageText.c_str());
    if (pageSize < 1 || pageSize > kMaxOrderPageSize || pageNo < 1 || pageNo > 100) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.invalid-parameter", "分页参数非法");
    }
    // Every page after the first names the position the previous one handed out.
    const std::string expectedIndex = positionIndex(pageNo - 1);
    if (pageNo > 1 && req.get_param_value("position_index") != expectedIndex) {
        return orderError("1008", "positionIndex非法");
    }
    std::vector<FakeOrder> inWindow;
    for (const FakeOrder& order : m_orders) {
        const std::optional<std::int64_t> at = stampSeconds(order.createTime);
        if (at && *at >= *start && *at < *end) {
            inWindow.push_back(order);
        }
    }
    const auto first = static_cast<std::size_t>(pageNo - 1) * static_cast<std::size_t>(pageSize);
    std::vector<FakeOrder> page;
    for (std::size_t i = first; i < inWindow.size() && page.size() < static_cast<std::size_t>(pageSize);
         ++i) {
        page.push_back(inWindow[i]);
    }
    const bool hasNext = m_endlessOrderPages || first + page.size() < inWindow.size();
    return FakeTopAnswers::orderDetailsJson(page, hasNext, positionIndex(pageNo), pageNo, pageSize);
}
