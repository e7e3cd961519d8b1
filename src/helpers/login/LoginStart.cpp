#include "helpers/login/LoginStart.h"

#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

namespace {

std::string nameOf(const std::filesystem::path& path)
{
    return TextUtil::toLowerAscii(path.filename().string());
}

LoginSite allianceSite(const ServiceConfig& s)
{
    LoginSite site;
    site.kind = LoginSite::Kind::Alliance;
    site.title = "淘宝联盟登录";
    site.mailbox = "rudozurazeza";
    site.handleFile = "DL.qz";
    site.page = s.allianceLoginPage;
    site.cookieHosts = splitWords(s.allianceCookieHosts);
    site.sessionCookies = splitWords(s.allianceSessionCookies);
    site.nickPage = s.allianceNickPage;
    site.nickStart = s.allianceNickStart;
    site.nickEnd = s.allianceNickEnd;
    site.nickCookie = s.allianceNickCookie;
    site.userAgent = s.loginUserAgent;
    return site;
}

LoginSite mobileSite(const ServiceConfig& s)
{
    LoginSite site;
    site.kind = LoginSite::Kind::MobileTaobao;
    site.title = "手机淘宝登录";
    site.mailbox = "shoutaologin";
    site.handleFile = "STDL.qz";
    site.page = s.mobileLoginPage;
    site.cookieHosts = splitWords(s.mobileCookieHosts);
    site.sessionCookies = splitWords(s.mobileSessionCookies);
    site.nickPage = s.mobileNickPage;
    site.nickStart = s.mobileNickStart;
    site.nickEnd = s.mobileNickEnd;
    site.nickCookie = s.mobileNickCookie;
    site.userAgent = s.loginUserAgent;
    return site;
}

} // namespace

std::vector<std::string> splitWords(std::string_view text)
{
    std::vector<std::string> words;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) {
            break;
        }
        const std::size_t end = std::min(text.find_first_of(" \t", start), text.size());
        words.emplace_back(text.substr(start, end - start));
        at = end;
    }
    return words;
}

FormFields FormFields::from(const ServiceConfig& services)
{
    return {services.loginAccountField, services.loginPasswordField, services.loginSubmitButton,
            services.loginCaptchaAccountField, services.loginCaptchaPasswordField};
}

std::filesystem::path LoginStart::programFolder(const std::filesystem::path& started)
{
    return started.parent_path().parent_path();
}

std::variant<LoginStart, std::string> LoginStart::decide(const std::filesystem::path& started,
                                                         const std::vector<std::string>& words,
                                                         const ServiceConfig& services)
{
    const std::string name = nameOf(started);
    const std::string first = words.empty() ? std::string() : words.front();
    const bool startWord = !services.helperStartWord.empty() && first == services.helperStartWord;
    LoginStart start;
    if (name == nameOf(services.allianceLoginHelper)) {
        const bool manualWord = !services.helperManualWord.empty() && first == services.helperManualWord;
        if (!startWord && !manualWord) {
            return std::string("not started by the program (first word missing or unknown)");
        }
        start.site = allianceSite(services);
        start.fillsForm = startWord;
    } else if (name == nameOf(services.mobileLoginHelper)) {
        if (!startWord) {
            return std::string("not started by the program (first word missing or unknown)");
        }
        start.site = mobileSite(services);
    } else {
        return "started as \"" + started.filename().string() + "\", which names no login in services.ini";
    }
    if (start.site.page.empty() || start.site.cookieHosts.empty() || start.site.sessionCookies.empty()) {
        return std::string("the login's page, cookie hosts or session cookies are not configured");
    }
    return start;
}
