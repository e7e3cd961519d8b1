#include "fakes/FakeTopGateway.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace {

// Seconds since the epoch of a broken-down local time read as if it were UTC: both sides of
// the comparison are read the same way.
std::time_t asSeconds(int y, int mo, int d, int h, int mi, int s)
{
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = h;
    t.tm_min = mi;
    t.tm_sec = s;
    return timegm(&t);
}

std::time_t localNowAsSeconds()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return timegm(&local);
}

bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace

FakeTopGateway::FakeTopGateway(std::string appKey, std::string appSecret)
    : m_appKey(std::move(appKey)), m_appSecret(std::move(appSecret))
{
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

void FakeTopGateway::setItem(FakeItem item)
{
    std::lock_guard lock(m_mutex);
    m_item = std::move(item);
}

void FakeTopGateway::setClock(const Clock* clock)
{
    std::lock_guard lock(m_mutex);
    m_clock = clock;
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

std::string FakeTopGateway::dispatch(const httplib::Request& req, bool json) const
{
    std::lock_guard lock(m_mutex);
    const std::string method = req.get_param_value("method");
    if (method == "taobao.tbk.item.info.get") {
        return FakeTopAnswers::itemInfoJson(m_item);
    }
    if (method == "taobao.tbk.privilege.get") {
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
        return FakeTopAnswers::privilegeJson(m_item, adzone);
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
    std::time_t now = 0;
    {
        std::lock_guard lock(m_mutex);
        if (m_clock == nullptr) {
            now = localNowAsSeconds();
        } else {
            const LocalDateTime t = m_clock->localNow();
            now = asSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second);
        }
    }
    const std::time_t diff = asSeconds(y, mo, d, h, mi, s) - now;
    return diff <= 600 && diff >= -600;
}
