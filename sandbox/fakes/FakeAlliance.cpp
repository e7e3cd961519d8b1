#include "fakes/FakeAlliance.h"

#include "fakes/SampleOrderReport.h"

namespace {

constexpr const char* kJson = "application/json;charset=UTF-8";
constexpr const char* kHtml = "text/html;charset=utf-8";

// A report date as the alliance takes it: year-month-day, with or without leading zeros.
bool isReportDate(const std::string& text)
{
    int parts = 0;
    std::size_t digits = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '-' && digits > 0 && parts < 2) {
            ++parts;
            digits = 0;
        } else {
            return false;
        }
    }
    return parts == 2 && digits > 0;
}

} // namespace

FakeAlliance::FakeAlliance()
    : m_login(m_fake, [this] {
          std::lock_guard lock(m_mutex);
          return std::vector<std::string>{m_sessionPair + "; Path=/; HttpOnly",
                                          "_tb_token_=" + m_token + "; Path=/"};
      })
{
    m_positions = {{"QQ群推广", "mm_12_34_56"}, {"已删除", ""}, {"微信群推广", "mm_12_34_78"}};
    m_orderReport = sampleOrderReport();
    route();
}

void FakeAlliance::route()
{
    auto& s = m_fake.server();
    s.Get("/common/auths.json", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, loggedIn(req) ? R"({"data":{"6":true},"ok":true})" : "", kJson);
    });
    s.Get("/", [this](const httplib::Request&, httplib::Response& res) {
        answer(res, "<html><body>publisher home</body></html>", kHtml);
    });
    s.Get("/user/base_info.htm", [this](const httplib::Request& req, httplib::Response& res) {
        if (!loggedIn(req)) {
            answer(res, "", kHtml);
            return;
        }
        std::lock_guard lock(m_mutex);
        std::string page =
            "<html><body><form><input name='_tb_token_' type='hidden' value='" + m_token + "'>";
        if (m_nickOnBaseInfo) {
            page += "<ul><li><label>淘宝客昵称</label>：<span>" + m_nick + "</span></li></ul>";
        }
        answer(res, page + "</form></body></html>", kHtml);
    });
    s.Get(kNickPage, [this](const httplib::Request& req, httplib::Response& res) {
        const bool in = loggedIn(req);
        std::lock_guard lock(m_mutex);
        answer(res,
               in ? R"({"data":{"mmNick":")" + m_nick + R"(","memberid":12},"ok":true})"
                  : R"({"data":{"noLogin":true},"ok":true})",
               kJson);
    });
    s.Get("/common/violationInfo.json", [this](const httplib::Request& req, httplib::Response& res) {
        answer(res, loggedIn(req) ? R"({"data":{"violated":false},"ok":true})" : "", kJson);
    });
    s.Get("/common/adzone/adzoneManage.json", [this](const httplib::Request& req, httplib::Response& res) {
        const bool in = loggedIn(req);
        std::lock_guard lock(m_mutex);
        const bool ok = in && req.get_param_value("_tb_token_") == m_token;
        answer(res, ok ? positionsJson() : "", kJson);
    });
    s.Get("/report/getTbkPaymentDetails.json", [this](const httplib::Request& req, httplib::Response& res) {
        if (!loggedIn(req)) {
            answer(res, "", kHtml);
            return;
        }
        if (req.get_param_value("DownloadID") != "DOWNLOAD_REPORT_INCOME_NEW" ||
            !isReportDate(req.get_param_value("startTime")) ||
            !isReportDate(req.get_param_value("endTime"))) {
            answer(res, R"({"ok":false,"info":{"message":"参数错误"}})", kJson);
            return;
        }
        std::lock_guard lock(m_mutex);
        res.set_header("Content-Disposition", "attachment; filename=TaokeDetail.xls");
        res.set_content(m_orderReport, "application/vnd.ms-excel");
    });
}

bool FakeAlliance::loggedIn(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    return !m_expired && req.get_header_value("Cookie").find(m_sessionPair) != std::string::npos;
}

bool FakeAlliance::knowsSession(const httplib::Request& req) const
{
    if (!loggedIn(req)) {
        return false;
    }
    std::lock_guard lock(m_mutex);
    return req.get_param_value("_tb_token_") == m_token;
}

void FakeAlliance::answer(httplib::Response& res, const std::string& body, const char* type) const
{
    // What a logged-out browser is shown instead of the answer.
    if (body.empty()) {
        res.set_content(std::string("<html><head><title>") + kLoginPageTitle +
                            "</title></head><body></body></html>",
                        kHtml);
        return;
    }
    res.set_content(body, type);
}

std::string FakeAlliance::positionsJson() const
{
    std::string list;
    for (const auto& [name, pid] : m_positions) {
        if (!list.empty()) {
            list += ",";
        }
        list += R"({"name":")" + name + R"(","adzoneId":1,"adzonePid":)" +
                (pid.empty() ? "null" : "\"" + pid + "\"") + R"(,"siteName":"网站"})";
    }
    return R"({"data":{"pagelist":[)" + list + R"(],"paginator":{"length":1000}},"ok":true})";
}

void FakeAlliance::setSessionCookie(std::string pair)
{
    std::lock_guard lock(m_mutex);
    m_sessionPair = std::move(pair);
}

void FakeAlliance::setExpired(bool expired)
{
    std::lock_guard lock(m_mutex);
    m_expired = expired;
}

void FakeAlliance::setNick(std::string nick)
{
    std::lock_guard lock(m_mutex);
    m_nick = std::move(nick);
}

void FakeAlliance::setToken(std::string token)
{
    std::lock_guard lock(m_mutex);
    m_token = std::move(token);
}

void FakeAlliance::setNickOnBaseInfo(bool shown)
{
    std::lock_guard lock(m_mutex);
    m_nickOnBaseInfo = shown;
}

void FakeAlliance::setPositions(std::vector<std::pair<std::string, std::string>> namesAndPids)
{
    std::lock_guard lock(m_mutex);
    m_positions = std::move(namesAndPids);
}

void FakeAlliance::setOrderReport(std::string bytes)
{
    std::lock_guard lock(m_mutex);
    m_orderReport = std::move(bytes);
}

std::string FakeAlliance::loginPayload() const
{
    std::lock_guard lock(m_mutex);
    return "yhm[" + m_nick + "]yhmcookies[t=1; " + m_sessionPair + "; _tb_token_=" + m_token +
           "]cookiestb_token[" + m_token + "]tb_token";
}
