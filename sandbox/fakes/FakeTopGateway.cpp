#include "fakes/FakeTopGateway.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;
constexpr std::int64_t kAllowedSkewSeconds = 600;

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
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    if (stamp.size() != 19 ||
        std::sscanf(stamp.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) {
        return false;
    }
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    const std::int64_t sent = static_cast<std::int64_t>(timegm(&t)) - kBeijingOffsetSeconds;
    std::int64_t nowMillis = 0;
    {
        std::lock_guard lock(m_mutex);
        nowMillis = m_now ? m_now() : machineNowMillis();
    }
    const std::int64_t diff = sent - nowMillis / 1000;
    return diff <= kAllowedSkewSeconds && diff >= -kAllowedSkewSeconds;
}
