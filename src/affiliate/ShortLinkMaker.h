#pragma once

#include "settings/ServiceConfig.h"

#include <optional>
#include <string>
#include <string_view>

class ActivityLog;
class Random;
class Waiter;
struct Settings;

// The short and wrapped forms a link takes per channel, and the Sina short link they end in.
// Requests watch the run's stop token; a stopped run gets the link back unchanged.
class ShortLinkMaker {
public:
    ShortLinkMaker(const ServiceConfig& services, ActivityLog& log, Random& random, Waiter& waiter);

    // The Weibo short link of url, else the older Sina service's, else url itself; a link on the
    // Sina short domain already is returned as it is. A service without its application key is
    // not asked; with neither, the log says the link stays long.
    std::string sinaShortLink(std::string_view url) const;

    // The link a message carries on channel when short links are on (选择框_开启短连接): QQ by
    // its short-link kind, mobile Taobao unchanged, WeChat wrapped by its kind and shortened, any
    // other channel shortened.
    std::string channelShortForm(const Settings& settings, std::string_view link, std::string_view channel,
                                 std::string_view token, std::string_view imageUrl) const;
    // The link the channel's QR poster carries: the link itself, except on WeChat, where it is
    // wrapped by the WeChat kind and always shortened.
    std::string channelLink(const Settings& settings, std::string_view link, std::string_view channel,
                            std::string_view token, std::string_view imageUrl) const;

    // The token without "￥", "《" and "/": what the wrapping pages take.
    static std::string tokenCore(std::string_view token);
    // A drawn non-blank line of 编辑框_自定义域名; nullopt when it has none.
    std::optional<std::string> customDomain(const Settings& settings) const;

private:
    // The link's host is the Sina short-link domain.
    bool isSinaShort(std::string_view url) const;
    std::string shorten(const std::string& base, const std::string& path, const std::string& key,
                        std::string_view url) const;
    // The WeChat wrappings; each falls back to the link itself, with a log line, when what it
    // needs is not set.
    std::string customForm(const Settings& settings, std::string_view link, std::string_view token,
                           std::string_view imageUrl) const;
    std::string kuaizhanForm(std::string_view link, std::string_view token, std::string_view imageUrl) const;
    std::string landingForm(std::string_view link, std::string_view token) const;
    std::string translatorForm(std::string_view link, std::string_view token) const;
    std::string translatorTokenPage(std::string_view token) const;
    std::string unconfigured(std::string_view what, std::string_view link) const;

    const ServiceConfig& m_services;
    ActivityLog& m_log;
    Random& m_random;
    Waiter& m_waiter;
};
