#include "affiliate/ShortLinkMaker.h"

#include "compose/ChannelName.h"
#include "log/ActivityLog.h"
#include "platform/Random.h"
#include "platform/Waiter.h"
#include "settings/Settings.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/HttpError.h"

#include <algorithm>
#include <vector>

namespace {

constexpr int kShortenSeconds = 10;
constexpr std::string_view kShortMarker = "url_short\":\"";
constexpr std::string_view kWeChatLog = "微信短连接：";

std::string removeAll(std::string text, std::string_view what)
{
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) {
        text.erase(at, what.size());
    }
    return text;
}

std::string unescapeSlashes(std::string text)
{
    for (std::size_t at = text.find("\\/"); at != std::string::npos; at = text.find("\\/", at + 1)) {
        text.erase(at, 1);
    }
    return text;
}

std::vector<std::string> nonBlankLines(std::string_view text)
{
    std::vector<std::string> lines;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        const std::size_t end = std::min(text.find('\n', pos), text.size());
        std::string line(text.substr(pos, end - pos));
        std::erase_if(line, [](char c) { return c == '\r' || c == ' ' || c == '\t'; });
        if (!line.empty()) {
            lines.push_back(std::move(line));
        }
        pos = end + 1;
    }
    return lines;
}

} // namespace

ShortLinkMaker::ShortLinkMaker(const ServiceConfig& services, ActivityLog& log, Random& random,
                               Waiter& waiter)
    : m_services(services), m_log(log), m_random(random), m_waiter(waiter)
{
}

std::string ShortLinkMaker::tokenCore(std::string_view token)
{
    std::string core(token);
    for (const std::string_view mark : {"￥", "《", "/"}) {
        core = removeAll(std::move(core), mark);
    }
    return core;
}

std::string ShortLinkMaker::shorten(const std::string& base, const std::string& path, const std::string& key,
                                    std::string_view url) const
{
    if (base.empty() || key.empty() || m_waiter.stopRequested()) {
        return {};
    }
    HttpRequest request;
    request.url = base + path + "?source=" + key + "&url_long=" + TextUtil::urlEncode(url);
    request.timeoutSeconds = kShortenSeconds;
    request.stop = m_waiter.stopToken();
    const HttpResponse response = HttpClient::send(request);
    if (const std::string line = httpFailureLine("新浪短网址", response.error); !line.empty()) {
        m_log.add(line);
    }
    // JSON writes the link's slashes escaped.
    const std::string shortLink = unescapeSlashes(TextUtil::between(response.text, kShortMarker, "\""));
    // An answer without the short domain is an error page or a refusal.
    const bool usable = !shortLink.empty() && shortLink.find(m_services.sinaShortDomain) != std::string::npos;
    return usable ? shortLink : std::string();
}

bool ShortLinkMaker::isSinaShort(std::string_view url) const
{
    const std::size_t scheme = url.find("://");
    if (scheme == std::string_view::npos || m_services.sinaShortDomain.empty()) {
        return false;
    }
    const std::string_view rest = url.substr(scheme + 3);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    return host.size() == m_services.sinaShortDomain.size() &&
           TextUtil::findIgnoreCase(host, m_services.sinaShortDomain) == 0;
}

std::string ShortLinkMaker::sinaShortLink(std::string_view url) const
{
    // A link that is short already would only come back as a short link of the short link.
    if (isSinaShort(url)) {
        return std::string(url);
    }
    const ServiceConfig& s = m_services;
    if ((s.weiboShortUrlBase.empty() || s.weiboAppKey.empty()) &&
        (s.sinaShortUrlBase.empty() || s.sinaAppKey.empty())) {
        m_log.add("新浪短连接：没有设置短网址应用密钥，使用原链接！");
        return std::string(url);
    }
    std::string shortLink =
        shorten(m_services.weiboShortUrlBase, "/2/short_url/shorten.json", m_services.weiboAppKey, url);
    if (shortLink.empty()) {
        shortLink =
            shorten(m_services.sinaShortUrlBase, "/short_url/shorten.json", m_services.sinaAppKey, url);
    }
    return shortLink.empty() ? std::string(url) : shortLink;
}

std::optional<std::string> ShortLinkMaker::customDomain(const Settings& settings) const
{
    // Drawing among the non-blank lines is drawing among all and drawing again on a blank one;
    // without any, there is nothing to draw.
    const std::vector<std::string> domains = nonBlankLines(settings.编辑框_自定义域名);
    if (domains.empty()) {
        return std::nullopt;
    }
    return domains[static_cast<std::size_t>(m_random.between(1, static_cast<int>(domains.size())) - 1)];
}

std::string ShortLinkMaker::unconfigured(std::string_view what, std::string_view link) const
{
    m_log.add(std::string(kWeChatLog) + std::string(what) + "，使用原链接！");
    return std::string(link);
}

std::string ShortLinkMaker::customForm(const Settings& settings, std::string_view link,
                                       std::string_view token, std::string_view imageUrl) const
{
    const std::optional<std::string> domain = customDomain(settings);
    if (!domain) {
        return unconfigured("编辑框_自定义域名没有可用的域名", link);
    }
    return "http://" + *domain + "/?token=" + tokenCore(token) + "&url=" + TextUtil::urlEncode(link) +
           "&img=" + TextUtil::urlEncode(imageUrl);
}

std::string ShortLinkMaker::kuaizhanForm(std::string_view link, std::string_view token,
                                         std::string_view imageUrl) const
{
    if (m_services.kuaizhanPage.empty()) {
        return unconfigured("没有设置快站页面", link);
    }
    return m_services.kuaizhanPage + "?taowords=" + tokenCore(token) + "&pic=" + TextUtil::base64(imageUrl);
}

std::string ShortLinkMaker::landingForm(std::string_view link, std::string_view token) const
{
    if (m_services.wechatLandingBase.empty()) {
        return unconfigured("没有设置微信落地页", link);
    }
    return m_services.wechatLandingBase + "/wx/?token=" + tokenCore(token);
}

std::string ShortLinkMaker::translatorForm(std::string_view link, std::string_view token) const
{
    if (m_services.baiduTranslatePage.empty() || m_services.tokenDisplayPage.empty()) {
        return unconfigured("没有设置淘口令展示页", link);
    }
    return m_services.baiduTranslatePage + "/transpage?query=" + m_services.tokenDisplayPage +
           tokenCore(token) + "&source=url&ie=utf8&from=auto&to=zh&render=1";
}

std::string ShortLinkMaker::translatorTokenPage(std::string_view token) const
{
    return m_services.baiduTranslatePage + "/#zh/zh/" + TextUtil::urlEncode(m_services.baiduTranslateText) +
           TextUtil::urlEncode(token);
}

std::string ShortLinkMaker::channelShortForm(const Settings& settings, std::string_view link,
                                             std::string_view channel, std::string_view token,
                                             std::string_view imageUrl) const
{
    if (channel == ChannelName::kQq) {
        return settings.单选框_QQ短连接_新浪 && !settings.单选框_QQ短连接_联盟 ? sinaShortLink(link)
                                                                               : std::string(link);
    }
    if (channel == ChannelName::kMobileTaobao) {
        return std::string(link);
    }
    if (channel != ChannelName::kWeChat) {
        return sinaShortLink(link);
    }
    if (settings.单选框_微信短连接_自定义) {
        return sinaShortLink(customForm(settings, link, token, imageUrl));
    }
    if (settings.单选框_微信短连接_快站) {
        return sinaShortLink(kuaizhanForm(link, token, imageUrl));
    }
    return sinaShortLink(translatorForm(link, token));
}

std::string ShortLinkMaker::channelLink(const Settings& settings, std::string_view link,
                                        std::string_view channel, std::string_view token,
                                        std::string_view imageUrl) const
{
    if (channel != ChannelName::kWeChat) {
        return std::string(link);
    }
    std::string wrapped;
    if (settings.单选框_微信短连接_百度) {
        wrapped = sinaShortLink(translatorTokenPage(token));
    } else if (settings.单选框_微信短连接_自定义) {
        wrapped = customForm(settings, link, token, imageUrl);
    } else if (settings.单选框_微信短连接_快站) {
        wrapped = kuaizhanForm(link, token, imageUrl);
    } else {
        wrapped = landingForm(link, token);
    }
    return sinaShortLink(wrapped);
}
