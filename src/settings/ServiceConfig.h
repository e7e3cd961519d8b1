#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Every host, base address, key and fixed word of the remote services, helper programs and chat
// clients, read from config/services.ini (UTF-8). A default-constructed record holds the defaults:
// the public Taobao, Alimama, open-platform, Weibo and Baidu addresses, and empty for the maker's
// own services. An empty value means "not configured": the feature says so in the activity log
// and goes on as it does when the service is unreachable.
//
// Base addresses carry their scheme ("https://pub.alimama.com") so a test can point them at a
// local fake; hosts used only to build links ("item.taobao.com") carry none.
struct ServiceConfig {
    ServiceConfig();

    // [alliance]
    std::string allianceDomain;
    std::string allianceAdvertiserBase;
    std::string alliancePublisherBase;
    std::string allianceMediaBase;
    std::string alliancePvid;
    std::string landingPageBase;

    // [openplatform]
    std::string topGateway;
    std::string topAppKey;
    std::string topAppSecret;
    std::string oauthAuthorize;

    // [maker]
    std::string relayBase;
    std::string authorizationStoreBase;
    std::string dealServiceBase;
    std::string groupFeedUrl;
    std::string collectionGroup;
    std::string makerWebAddress;
    std::string productSite;
    std::string recommendationUrl;
    std::string announcementPage;
    std::string brandedAnnouncementPage;
    std::string kuaizhanPage;
    std::string wechatLandingBase;
    std::string tokenDisplayPage;
    std::string eventLink;
    std::string eventLogo;

    // [shortlinks]
    std::string weiboShortUrlBase;
    std::string weiboAppKey;
    std::string sinaShortUrlBase;
    std::string sinaAppKey;
    std::string sinaShortDomain;
    std::string baiduTranslatePage;
    std::string baiduTranslateText;
    std::string shareUn;
    std::string shareUtSk;

    // [taobao]
    std::string itemHost;
    std::string aiShoppingReferer;
    std::string h5GatewayBase;
    std::string h5AppKey;
    std::string chatConsoleBase;
    std::string qrServiceBase;

    // [helpers]
    std::string helperStartWord;
    std::string helperManualWord;
    std::string allianceLoginHelper;
    std::string mobileLoginHelper;
    std::string recommendedDealsHelper;

    // [login] The login helper's browser: each login's page, the hosts whose cookies make up
    // the session, the cookie names that are there only once the user is logged in, where the
    // nick shows (a page and the markers around it, or a cookie), and the form it fills in.
    std::string allianceLoginPage;
    std::string allianceCookieHosts;
    std::string allianceSessionCookies;
    std::string allianceNickPage;
    std::string allianceNickStart;
    std::string allianceNickEnd;
    std::string allianceNickCookie;
    std::string mobileLoginPage;
    std::string mobileCookieHosts;
    std::string mobileSessionCookies;
    std::string mobileNickPage;
    std::string mobileNickStart;
    std::string mobileNickEnd;
    std::string mobileNickCookie;
    std::string loginAccountField;
    std::string loginPasswordField;
    std::string loginSubmitButton;
    std::string loginCaptchaAccountField;
    std::string loginCaptchaPasswordField;
    std::string loginUserAgent;

    // [desktop] What the chat clients look like on the desktop; an empty value means its default.
    std::string qqChatClass;
    std::string wechatMainClass;
    std::string wechatChatClass;
    std::string qqGroupShortcutPattern;
    std::string wechatMainTitle;
    std::string qqMergedMark;
    std::string qqInputBox;
    std::string qqMinWindowSize;
    std::string wechatSearchBox;
    std::string wechatFirstHit;
    std::string wechatInputBox;
    std::string wechatSendButton;
    std::string qqPictures;
    std::string wechatPictures;
    std::string qqInput;
    std::string wechatInput;
    std::string qqSendKeys;
    std::string wechatSendKeys;

    // [coolq]
    std::string coolqPort;

    // [qqbot] The QQ bot's HTTP API, for posting into QQ groups through the bot.
    std::string qqBotApiUrl;
    std::string qqBotAccessToken;       // in the clear: as the user wrote it, or as opened at start-up
    std::string qqBotAccessTokenSealed; // as the program keeps it (ServiceSecrets)
    std::string qqBotPictures;
    std::string qqBotSendGapMs;

    // [links] Link recognition's host roles. Each is a text tested for as a plain, case-sensitive
    // substring of a whole URL (never a parsed host); an empty role matches nothing.
    std::string mobileShopCouponPage; // mobile Taobao host + "/shop/coupon.htm"
    std::string couponHost;
    std::string h5CouponPage; // mobile H5 host + "/ump/coupon"
    std::string mobileH5Host;
    std::string landingPageHost;
    std::string taobaoItemHost;
    std::string tmallItemHost;
    std::string tmallGlobalItemHost;
    std::string groupBuyHost;
    std::string extraItemDomain;
    std::string mobileMarketingHost;
    std::string tmallMobileHost;
    std::string taobaoDomain;
    std::string tmallDomain;
    std::string tmallGlobalDomain;
    std::string shortLinkHost;
    std::string clickRedirectHost;
    std::string mobileItemShortForm; // mobile item host + "/i": "/i" + item id + ".htm"

    struct Role {
        std::string_view section;
        std::string_view key;
        std::string ServiceConfig::*member;
        std::string_view defaultValue;
        std::string_view comment;
    };
    static std::span<const Role> roles();

    // Keys missing from text keep their defaults; unknown keys are ignored. With notes, one line
    // for the activity log is added for each key missing, and for the value of a file cut off in
    // its last line, each naming the key and the default taken.
    static ServiceConfig parse(std::string_view text, std::vector<std::string>* notes = nullptr);
    // The file written on first start: every role with its comment and default.
    static std::string defaultFileText();
    // The same file with this record's values, which parse() reads back unchanged.
    std::string fileText() const;
    // Reads the file; a missing file is first written with defaultFileText(), which notes in one
    // line (the first start), not key by key.
    static ServiceConfig load(const std::filesystem::path& file, std::vector<std::string>* notes = nullptr);

    bool operator==(const ServiceConfig&) const = default;
};
