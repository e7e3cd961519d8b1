#include "fakes/FakeLoginPages.h"

#include "text/TextUtil.h"

#include <utility>

namespace {

constexpr const char* kHtml = "text/html;charset=utf-8";

// Only a path on this site: the login never sends a browser elsewhere.
std::string backPath(const std::string& back)
{
    return back.starts_with("/") && !back.starts_with("//") ? back : "/";
}

} // namespace

FakeLoginPages::FakeLoginPages(FakeServer& fake, std::function<std::vector<std::string>()> sessionCookies)
    : m_fake(fake), m_sessionCookies(std::move(sessionCookies))
{
    route();
}

void FakeLoginPages::setAccount(std::string account, std::string password)
{
    std::lock_guard lock(m_mutex);
    m_account = std::move(account);
    m_password = std::move(password);
}

std::string FakeLoginPages::formUrl(const std::string& back) const
{
    return m_fake.baseUrl() + kFormPath + "?redirectURL=" + TextUtil::urlEncode(back);
}

std::vector<FakeLoginPages::Submission> FakeLoginPages::submissions() const
{
    std::lock_guard lock(m_mutex);
    return m_submissions;
}

void FakeLoginPages::confirmScans()
{
    std::lock_guard lock(m_mutex);
    for (const auto& [code, back] : m_scanCodes) {
        m_confirmedScans.insert(code);
    }
}

std::string FakeLoginPages::issue(std::set<std::string>& issued)
{
    std::string value = TextUtil::md5Hex(std::to_string(++m_counter) + TextUtil::nowMillis());
    issued.insert(value);
    return value;
}

// The fields appear a moment after the page has loaded, drawn by its script.
std::string FakeLoginPages::formPage(const std::string& back, const std::string& error)
{
    const std::string token = issue(m_formTokens);
    std::set<std::string> codes;
    const std::string code = issue(codes);
    m_scanCodes[code] = backPath(back);
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>淘宝网 - 淘宝会员登录</title></head>"
           "<body><div id=\"login\"></div><p class=\"error\">" +
           TextUtil::htmlEscape(error) +
           "</p><script>\n"
           "setTimeout(function () {\n"
           "  document.getElementById('login').innerHTML =\n"
           "    '<form id=\"login-form\" method=\"post\" action=\"" +
           std::string(kSubmitPath) +
           "\">' +\n"
           "    '<input type=\"hidden\" name=\"csrf\" value=\"" +
           token +
           "\">' +\n"
           "    '<input type=\"hidden\" name=\"redirectURL\" value=\"" +
           TextUtil::htmlEscape(backPath(back)) +
           "\">' +\n"
           "    '<div class=\"fm-field\"><input id=\"fm-login-id\" name=\"fm-login-id\" "
           "type=\"text\"></div>' +\n"
           "    '<div class=\"fm-field\"><input id=\"fm-login-password\" name=\"fm-login-password\" "
           "type=\"password\"></div>' +\n"
           "    '<div class=\"fm-btn\"><button type=\"submit\" class=\"fm-button "
           "fm-submit\">登录</button></div>' +\n"
           "    '</form>';\n"
           "}, 200);\n"
           "(function poll() {\n"
           "  fetch('" +
           std::string(kScanQueryPath) + "?lgToken=" + code +
           "').then(function (r) { return r.json(); }).then(function (answer) {\n"
           "    if (answer.status === 'CONFIRMED') { location.href = answer.url; return; }\n"
           "    if (answer.status === 'NEW') setTimeout(poll, 300);\n"
           "  }, function () { setTimeout(poll, 300); });\n"
           "})();\n"
           "</script><div id=\"qrcode-login\">手机淘宝扫码登录</div></body></html>";
}

std::string FakeLoginPages::secondStep(const std::string& back)
{
    return std::string(kSecondStepPath) + "?st=" + issue(m_tickets) +
           "&redirectURL=" + TextUtil::urlEncode(back);
}

// A confirmed code is good for one login.
std::string FakeLoginPages::scanAnswer(const std::string& code)
{
    const auto shown = m_scanCodes.find(code);
    if (shown == m_scanCodes.end()) {
        return R"({"status":"EXPIRED"})";
    }
    if (m_confirmedScans.erase(code) == 0) {
        return R"({"status":"NEW"})";
    }
    const std::string url = secondStep(shown->second);
    m_scanCodes.erase(shown);
    return R"({"status":"CONFIRMED","url":")" + url + R"("})";
}

void FakeLoginPages::route()
{
    auto& s = m_fake.server();
    s.Get(kFormPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        // A visitor's cookies, there before any login: among them a session cookie and a token of
        // the same names as a logged-in member's, which make nobody logged in.
        res.headers.emplace("Set-Cookie", "cna=visitor-" + std::to_string(m_fake.port()) + "; Path=/");
        if (req.get_header_value("Cookie").find("cookie2=") == std::string::npos) {
            res.headers.emplace("Set-Cookie", "cookie2=visitor-" + issue(m_visitors) + "; Path=/; HttpOnly");
            res.headers.emplace("Set-Cookie", "_tb_token_=" + issue(m_visitors).substr(0, 13) + "; Path=/");
        }
        res.set_content(formPage(req.get_param_value("redirectURL"), ""), kHtml);
    });
    s.Post(kSubmitPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const std::string account = req.get_param_value("fm-login-id");
        const std::string password = req.get_param_value("fm-login-password");
        const std::string back = backPath(req.get_param_value("redirectURL"));
        m_submissions.push_back({account, password});
        if (m_formTokens.erase(req.get_param_value("csrf")) == 0) {
            res.status = 403;
            res.set_content("<html><body>非法请求</body></html>", kHtml);
            return;
        }
        if (account != m_account || password != m_password) {
            res.set_content(formPage(back, kWrongPassword), kHtml);
            return;
        }
        res.set_redirect(secondStep(back));
    });
    s.Get(kScanQueryPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        res.set_content(scanAnswer(req.get_param_value("lgToken")), "application/json;charset=UTF-8");
    });
    s.Get(kSecondStepPath, [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        if (m_tickets.erase(req.get_param_value("st")) == 0) {
            res.status = 403;
            res.set_content("<html><body>登录已失效，请重新登录</body></html>", kHtml);
            return;
        }
        for (const std::string& cookie : m_sessionCookies()) {
            res.headers.emplace("Set-Cookie", cookie);
        }
        res.set_redirect(backPath(req.get_param_value("redirectURL")));
    });
}
