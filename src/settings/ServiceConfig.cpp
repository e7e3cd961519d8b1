#include "settings/ServiceConfig.h"

#include "settings/FileUtil.h"
#include "settings/IniFile.h"

#include <optional>

namespace {

#define XD_ROLE(section, key, member, value, comment)                                                        \
    {                                                                                                        \
        section, key, &ServiceConfig::member, value, comment                                                 \
    }

const ServiceConfig::Role kRoles[] = {
    XD_ROLE("alliance", "domain", allianceDomain, "alimama.com",
            "The alliance's domain, named in the prompt for a missing account or password."),
    XD_ROLE("alliance", "advertiser_base", allianceAdvertiserBase, "https://ad.alimama.com",
            "Alliance advertiser host: one of the two keep-alive addresses."),
    XD_ROLE("alliance", "publisher_base", alliancePublisherBase, "https://pub.alimama.com",
            "Alliance publisher host: session context, violation check, promotion positions, auction codes, "
            "order report."),
    XD_ROLE("alliance", "media_base", allianceMediaBase, "https://www.alimama.com",
            "Alliance media host: the account's base-info page."),
    XD_ROLE("alliance", "pvid", alliancePvid, "", "The fixed pvid value sent with auction-code lookups."),
    XD_ROLE("alliance", "landing_base", landingPageBase, "https://uland.taobao.com",
            "Coupon landing-page host: coupon data (/cp/coupon)."),

    XD_ROLE("openplatform", "gateway", topGateway, "https://eco.taobao.com/router/rest",
            "Open-platform gateway URL for signed calls."),
    XD_ROLE("openplatform", "app_key", topAppKey, "",
            "The open-platform application key (8 digits), also the OAuth client id and the posting report's "
            "appkey."),
    XD_ROLE(
        "openplatform", "app_secret", topAppSecret, "",
        "The open-platform application secret (32 hex characters). Without key and secret no gateway call "
        "is made."),
    XD_ROLE("openplatform", "oauth_authorize", oauthAuthorize, "https://oauth.taobao.com/authorize",
            "OAuth authorization page for the API authorization window."),

    XD_ROLE(
        "maker", "relay_base", relayBase, "",
        "API relay base URL, ending in \"/\": relay pages for the four open-platform methods and the posting "
        "report."),
    XD_ROLE("maker", "authorization_store_base", authorizationStoreBase, "",
            "Base URL of the shared authorization store, ending in \"/\" (json.php)."),
    XD_ROLE("maker", "deal_service_base", dealServiceBase, "",
            "Deal service base URL: cloud, search (/getP) and self-selected data (/getC)."),
    XD_ROLE("maker", "group_feed_url", groupFeedUrl, "", "Collection-group feed URL."),
    XD_ROLE("maker", "collection_group", collectionGroup, "",
            "Number of the collection group whose feed records are queued."),
    XD_ROLE("maker", "web_address", makerWebAddress, "",
            "The maker's web address: window title, and the mode markers of the recommended-deals helper "
            "(+ /ding, /pu, /fu)."),
    XD_ROLE("maker", "product_site", productSite, "",
            "Product web site where users pick their self-selected deals (opened by the 自选数据 button)."),
    XD_ROLE("maker", "recommendation_url", recommendationUrl, "",
            "Deals the recommended-deals helper lists, in the deal service's record format; empty: the deal "
            "service's own list (/getP)."),
    XD_ROLE("maker", "announcement_page", announcementPage, "", "Announcement page shown on the home page."),
    XD_ROLE("maker", "branded_announcement_page", brandedAnnouncementPage, "",
            "Announcement page of a branded build."),
    XD_ROLE("maker", "kuaizhan_page", kuaizhanPage, "", "Kuaizhan page for WeChat links (+ ?taowords=)."),
    XD_ROLE("maker", "wechat_landing_base", wechatLandingBase, "",
            "Default WeChat landing page (+ /wx/?token=)."),
    XD_ROLE("maker", "token_display_page", tokenDisplayPage, "",
            "Token-display page behind the translator link, already URL-encoded."),
    XD_ROLE(
        "maker", "event_link", eventLink, "",
        "Event click link appended by the activity promotion; must contain mm_0_0_0, replaced by the PID."),
    XD_ROLE("maker", "event_logo", eventLogo, "", "Picture URL of the event link's Taobao token."),

    XD_ROLE("shortlinks", "weibo_base", weiboShortUrlBase, "https://api.weibo.com",
            "Weibo short-URL service (/2/short_url/shorten.json)."),
    XD_ROLE("shortlinks", "weibo_app_key", weiboAppKey, "",
            "Application key for the Weibo short-URL service."),
    XD_ROLE("shortlinks", "sina_base", sinaShortUrlBase, "http://api.t.sina.com.cn",
            "Older Sina short-URL service (/short_url/shorten.json), tried second."),
    XD_ROLE("shortlinks", "sina_app_key", sinaAppKey, "", "Application key for the older Sina service."),
    XD_ROLE("shortlinks", "sina_short_domain", sinaShortDomain, "t.cn",
            "Domain a Sina short link must contain to count."),
    XD_ROLE("shortlinks", "baidu_translate_page", baiduTranslatePage, "https://fanyi.baidu.com",
            "Baidu translator (/transpage) used to wrap WeChat links."),
    XD_ROLE("shortlinks", "baidu_translate_text", baiduTranslateText,
            "长按复制这条信息，打开手机淘宝即可领券下单",
            "Fixed text of the translator link asking the reader to long-press and copy the message."),
    XD_ROLE("shortlinks", "share_un", shareUn, "", "Fixed 16-hex-digit un value of the share suffix."),
    XD_ROLE("shortlinks", "share_ut_sk", shareUtSk, "", "Fixed ut_sk value of the share suffix."),

    XD_ROLE("taobao", "item_host", itemHost, "item.taobao.com",
            "Item-page host of item links (/item.htm?id=)."),
    XD_ROLE("taobao", "ai_shopping_referer", aiShoppingReferer, "https://ai.taobao.com/",
            "Referer sent while resolving links."),
    XD_ROLE("taobao", "h5_gateway_base", h5GatewayBase, "http://h5api.m.taobao.com",
            "Mobile-Taobao H5 gateway (plain http)."),
    XD_ROLE("taobao", "h5_app_key", h5AppKey, "12574478", "Application key of the H5 gateway (8 digits)."),
    XD_ROLE("taobao", "chat_console_base", chatConsoleBase, "",
            "Seller-chat console host, https (/console/old/onlineUser.do)."),
    XD_ROLE("taobao", "qr_service_base", qrServiceBase, "https://pan.baidu.com",
            "Public QR-code image service (/share/qrcode)."),

    XD_ROLE("links", "mobile_shop_coupon_page", mobileShopCouponPage, "shop.m.taobao.com/shop/coupon.htm",
            "Link recognition: each value is tested for as a plain, case-sensitive piece of a whole URL; an "
            "empty one matches nothing. Mobile shop-coupon page: a coupon link."),
    XD_ROLE("links", "coupon_host", couponHost, "taoquan.taobao.com", "Taobao coupon host: a coupon link."),
    XD_ROLE(
        "links", "h5_coupon_page", h5CouponPage, "h5.m.taobao.com/ump/coupon",
        "Mobile H5 coupon page (the H5 host and a path): taken as an item link, since it holds the H5 host."),
    XD_ROLE("links", "mobile_h5_host", mobileH5Host, "h5.m.taobao.com",
            "Mobile H5 host: an item link once resolved."),
    XD_ROLE(
        "links", "landing_page_host", landingPageHost, "uland.taobao.com",
        "Alliance coupon landing-page host: item and coupon together (/coupon/edetail, data at /cp/coupon)."),
    XD_ROLE("links", "taobao_item_host", taobaoItemHost, "item.taobao.com",
            "Taobao item-page host; short mobile item links are rewritten to it (+ /item.htm?id=)."),
    XD_ROLE("links", "tmall_item_host", tmallItemHost, "detail.tmall.com", "Tmall item-page host."),
    XD_ROLE("links", "tmall_global_item_host", tmallGlobalItemHost, "detail.tmall.hk",
            "Tmall Global item-page host."),
    XD_ROLE("links", "group_buy_host", groupBuyHost, "ju.taobao.com",
            "Taobao group-buying host: an item link."),
    XD_ROLE("links", "extra_item_domain", extraItemDomain, "95095.com",
            "A further item-page domain, matched as a bare domain."),
    XD_ROLE("links", "mobile_marketing_host", mobileMarketingHost, "market.m.taobao.com",
            "Mobile Taobao marketing-page host: a coupon link."),
    XD_ROLE("links", "tmall_mobile_host", tmallMobileHost, "detail.m.tmall.com",
            "Mobile Tmall host: an item link once resolved."),
    XD_ROLE("links", "taobao_domain", taobaoDomain, "taobao.com",
            "Taobao's registrable domain, matched anywhere in a resolved URL."),
    XD_ROLE("links", "tmall_domain", tmallDomain, "tmall.com",
            "Tmall's registrable domain, matched anywhere in a resolved URL."),
    XD_ROLE("links", "tmall_global_domain", tmallGlobalDomain, "tmall.hk",
            "Tmall Global's registrable domain, matched anywhere in a resolved URL."),
    XD_ROLE("links", "short_link_host", shortLinkHost, "m.tb.cn",
            "Taobao mobile short-link host: its page names the target between \"http\" and \";\"."),
    XD_ROLE("links", "click_redirect_host", clickRedirectHost, "s.click.taobao.com",
            "Alliance click-redirect host; its Host header is the part before any \"/\"."),
    XD_ROLE("links", "mobile_item_short_form", mobileItemShortForm, "a.m.taobao.com/i",
            "Short mobile item URL form (+ item id + .htm)."),

    XD_ROLE(
        "helpers", "start_word", helperStartWord, "xuediao",
        "First command-line word of every helper program (and of the alliance login with auto-login on)."),
    XD_ROLE("helpers", "manual_word", helperManualWord, "xuediao-manual",
            "First word of the alliance login helper with auto-login off."),
    XD_ROLE("helpers", "alliance_login", allianceLoginHelper, "RUdiz/RudozurAzeza",
            "Alliance login helper, relative to the program folder."),
    XD_ROLE("helpers", "mobile_login", mobileLoginHelper, "RUdiz/shoutaologin",
            "Mobile-Taobao login helper, relative to the program folder."),
    XD_ROLE("helpers", "recommended_deals", recommendedDealsHelper, "RUdiz/hdtj",
            "Recommended-deals helper, relative to the program folder."),

    XD_ROLE(
        "login", "alliance_page", allianceLoginPage,
        "https://login.taobao.com/member/login.jhtml?style=mini&newMini2=true&from=alimama&redirectURL="
        "https%3A%2F%2Flogin.taobao.com%2Fmember%2Ftaobaoke%2Flogin.htm%3Fis_login%3D1&full_redirect=true&"
        "disableQuickLogin=true",
        "Alliance login: the page the login helper opens."),
    XD_ROLE(
        "login", "alliance_cookie_hosts", allianceCookieHosts, "alimama.com",
        "Alliance login: hosts (separated by spaces) whose cookies make up the session; a host also takes "
        "its sub-domains' cookies."),
    XD_ROLE("login", "alliance_session_cookies", allianceSessionCookies, "cookie2 _tb_token_",
            "Alliance login: cookie names (separated by spaces) that the session holds only once the user is "
            "logged in."),
    XD_ROLE("login", "alliance_nick_page", allianceNickPage,
            "https://pub.alimama.com/common/getUnionPubContextInfo.json",
            "Alliance login: the page that shows the logged-in nick, read between the two markers below."),
    XD_ROLE("login", "alliance_nick_start", allianceNickStart, "mmNick\":\"",
            "Alliance login: the text just before the nick on its page."),
    XD_ROLE("login", "alliance_nick_end", allianceNickEnd, "\"",
            "Alliance login: the text just after the nick."),
    XD_ROLE("login", "alliance_nick_cookie", allianceNickCookie, "",
            "Alliance login: a cookie holding the nick, read when the page shows none."),
    XD_ROLE("login", "mobile_page", mobileLoginPage,
            "https://login.taobao.com/member/login.jhtml?redirectURL=https%3A%2F%2Fwww.taobao.com%2F",
            "Mobile-Taobao login: the page the login helper opens."),
    XD_ROLE("login", "mobile_cookie_hosts", mobileCookieHosts, "taobao.com",
            "Mobile-Taobao login: hosts whose cookies make up the session."),
    XD_ROLE("login", "mobile_session_cookies", mobileSessionCookies, "unb",
            "Mobile-Taobao login: cookie names that the session holds only once the user is logged in."),
    XD_ROLE("login", "mobile_nick_page", mobileNickPage, "",
            "Mobile-Taobao login: a page that shows the account name (empty: read the cookie below)."),
    XD_ROLE("login", "mobile_nick_start", mobileNickStart, "",
            "Mobile-Taobao login: the text just before the account name on its page."),
    XD_ROLE("login", "mobile_nick_end", mobileNickEnd, "",
            "Mobile-Taobao login: the text just after the account name."),
    XD_ROLE("login", "mobile_nick_cookie", mobileNickCookie, "tracknick",
            "Mobile-Taobao login: the cookie holding the account name."),
    XD_ROLE("login", "account_field", loginAccountField, "#fm-login-id",
            "Automatic login: CSS selector of the account field the helper fills in."),
    XD_ROLE("login", "password_field", loginPasswordField, "#fm-login-password",
            "Automatic login: CSS selector of the password field."),
    XD_ROLE("login", "submit_button", loginSubmitButton, "#login-form .fm-btn button",
            "Automatic login: CSS selector of the button that sends the form."),
    XD_ROLE(
        "login", "captcha_account_field", loginCaptchaAccountField, "",
        "Automatic login: CSS selector of a captcha-service account field, for a form that asks for one."),
    XD_ROLE("login", "captcha_password_field", loginCaptchaPasswordField, "",
            "Automatic login: CSS selector of a captcha-service password field."),
    XD_ROLE("login", "user_agent", loginUserAgent,
            "Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/138.0.0.0 "
            "Safari/537.36",
            "Login helper: the user agent its browser gives the login pages."),

    XD_ROLE("desktop", "qq_chat_class", qqChatClass, "QQ",
            "Window class of QQ chat windows, matched against either part of WM_CLASS in any letter case "
            "(the Linux QQ client: QQ). Empty: the default."),
    XD_ROLE("desktop", "wechat_main_class", wechatMainClass, "wechat",
            "Window class of the WeChat main window (the Linux WeChat client: wechat)."),
    XD_ROLE("desktop", "wechat_chat_class", wechatChatClass, "wechat",
            "Window class of WeChat chat windows dragged out of the main window (the Linux WeChat client: "
            "wechat)."),
    XD_ROLE("desktop", "qq_group_shortcuts", qqGroupShortcutPattern, "*.desktop",
            "File pattern of the group shortcuts in QQ群文件夹."),
    XD_ROLE("desktop", "wechat_main_title", wechatMainTitle, "微信",
            "Text in the title of the WeChat main window."),
    XD_ROLE("desktop", "qq_merged_mark", qqMergedMark, "个会话",
            "Text in the title of QQ's merged chat window, which must be split before sending."),
    XD_ROLE("desktop", "qq_input_box", qqInputBox, "300,80",
            "QQ chat input box as x,y: x from the left, y up from the bottom of the window's client area."),
    XD_ROLE("desktop", "qq_min_window_size", qqMinWindowSize, "400",
            "添加QQ群 takes only QQ windows wider and higher than this many pixels."),
    XD_ROLE("desktop", "wechat_search_box", wechatSearchBox, "200,30",
            "WeChat main window's search box as x,y from the top-left of the client area."),
    XD_ROLE("desktop", "wechat_first_hit", wechatFirstHit, "150,125",
            "WeChat main window's first search hit as x,y from the top-left of the client area."),
    XD_ROLE("desktop", "wechat_input_box", wechatInputBox, "200,80",
            "WeChat chat input box as x,y left and up from the bottom-right corner of the client area."),
    XD_ROLE("desktop", "wechat_send_button", wechatSendButton, "50,25",
            "WeChat send button as x,y left and up from the bottom-right corner of the client area."),
    XD_ROLE(
        "desktop", "qq_pictures", qqPictures, "separate",
        "How QQ messages carry pictures: separate (each picture its own paste before the text; clients "
        "that ignore pictures in pasted HTML still take them) or html (inside the message's HTML paste)."),
    XD_ROLE("desktop", "wechat_pictures", wechatPictures, "separate",
            "How WeChat messages carry pictures: separate or html, as qq_pictures."),
    XD_ROLE("desktop", "qq_input", qqInput, "background",
            "How clicks and keys reach QQ windows: background (sent to the window alone; the mouse and "
            "keyboard stay free) or foreground (the window is activated, then real input through XTest; for "
            "clients that ignore sent events)."),
    XD_ROLE("desktop", "wechat_input", wechatInput, "background",
            "How clicks and keys reach WeChat chat windows: background or foreground, as qq_input. Searching "
            "groups in the main window always uses the real mouse and keyboard."),
    XD_ROLE("desktop", "qq_send_keys", qqSendKeys, "Enter",
            "The key that sends in QQ's input box, as the client is set up: Enter or Ctrl+Enter (Enter "
            "then adds a line)."),
    XD_ROLE("desktop", "wechat_send_keys", wechatSendKeys, "Enter",
            "The key that sends in WeChat's input box: Enter or Ctrl+Enter, as qq_send_keys."),

    XD_ROLE("coolq", "port", coolqPort, "52588",
            "Port of the QQ-group monitoring server on 127.0.0.1, where the QQ-bot bridge connects."),

    XD_ROLE(
        "qqbot", "api_url", qqBotApiUrl, "",
        "The QQ bot's OneBot v11 HTTP API (NapCat, LLOneBot, Lagrange.OneBot), e.g. http://127.0.0.1:3000; "
        "empty: posting through the bot is not configured."),
    XD_ROLE(
        "qqbot", "access_token", qqBotAccessToken, "",
        "The bot's access token, sent as \"Authorization: Bearer <token>\"; empty: none. Write it here in "
        "the clear: at its next start the program keeps it sealed in access_token_sealed and empties this "
        "key. The QQ-bot bridge is handed the same address and token when the program starts it."),
    XD_ROLE(
        "qqbot", "access_token_sealed", qqBotAccessTokenSealed, "",
        "The access token sealed with this user's key, written by the program; to change the token, write "
        "the new one into access_token."),
    XD_ROLE("qqbot", "pictures", qqBotPictures, "separate",
            "How messages through the bot carry pictures: separate (each picture its own message before the "
            "text) or together (pictures and text in one message)."),
    XD_ROLE("qqbot", "send_gap_ms", qqBotSendGapMs, "1000",
            "Least milliseconds between two messages the bot's account sends."),
};

#undef XD_ROLE

// A value the reader would trim or take out of its quotes is written inside quotes of its own.
std::string written(const std::string& value)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    const bool quoted =
        value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front();
    const bool padded = !value.empty() && (blank(value.front()) || blank(value.back()));
    return quoted || padded ? "\"" + value + "\"" : value;
}

} // namespace

ServiceConfig::ServiceConfig()
{
    for (const Role& role : kRoles) {
        this->*role.member = std::string(role.defaultValue);
    }
}

std::span<const ServiceConfig::Role> ServiceConfig::roles()
{
    return kRoles;
}

ServiceConfig ServiceConfig::parse(std::string_view text, std::vector<std::string>* notes)
{
    const IniFile ini = IniFile::parse(text);
    // A file that stops inside its last line and lacks keys was cut off (a full disk, a copy broken
    // off): the last line's value is a fragment. Without missing keys it is a hand edit that merely
    // lacks its final line break, and it stands.
    const bool endsInsideALine = !text.empty() && text.back() != '\n' && text.back() != '\r';
    bool keysMissing = false;
    bool keysFound = false;
    for (const Role& role : kRoles) {
        const bool found = ini.find(role.section, role.key).has_value();
        keysMissing = keysMissing || !found;
        keysFound = keysFound || found;
    }
    if (!keysFound) {
        // Empty, or nothing of ours left in it: one line, not one a key.
        if (notes != nullptr) {
            notes->push_back("services.ini 中没有任何服务设置（文件为空或已损坏），各项服务使用默认值。");
        }
        return ServiceConfig{};
    }
    const bool cut = endsInsideALine && keysMissing;
    const IniFile beforeLastLine =
        cut ? IniFile::parse(text.substr(0, text.find_last_of("\r\n") + 1)) : IniFile();
    ServiceConfig config;
    for (const Role& role : kRoles) {
        std::optional<std::string> value = ini.find(role.section, role.key);
        // Appended piece by piece: gcc 12 warns falsely (-Wrestrict) on "[" + std::string.
        std::string name = "[";
        name.append(role.section).append("] ").append(role.key);
        std::string fallback(role.defaultValue);
        if (fallback.empty()) {
            fallback = "（空，不启用）";
        }
        if (!value) {
            if (notes != nullptr) {
                notes->push_back("services.ini 缺少 " + name + "，使用默认值：" + fallback);
            }
            continue;
        }
        // The value that the cut line gave, where no earlier line of the key did.
        if (cut && beforeLastLine.find(role.section, role.key) != value) {
            if (notes != nullptr) {
                notes->push_back("services.ini 在 " + name + " 处中断，值不完整（" + *value +
                                 "），使用默认值：" + fallback);
            }
            continue;
        }
        config.*role.member = std::move(*value);
    }
    return config;
}

std::string ServiceConfig::defaultFileText()
{
    return ServiceConfig().fileText();
}

std::string ServiceConfig::fileText() const
{
    std::string out = "; Remote services, helper programs and chat clients. An empty value switches the\n"
                      "; service off; base addresses carry their scheme.\n";
    std::string_view section;
    for (const Role& role : kRoles) {
        if (role.section != section) {
            section = role.section;
            out += "\n[" + std::string(section) + "]\n";
        }
        out += "; " + std::string(role.comment) + "\n";
        out += std::string(role.key) + "=" + written(this->*role.member) + "\n";
    }
    return out;
}

ServiceConfig ServiceConfig::load(const std::filesystem::path& file, std::vector<std::string>* notes)
{
    std::error_code ec;
    if (std::filesystem::exists(file, ec) || ec) {
        const std::optional<std::string> text = FileUtil::readFile(file);
        if (!text) {
            if (notes != nullptr) {
                notes->push_back("无法读取 " + file.string() + "，各项服务使用默认值。");
            }
            return ServiceConfig{};
        }
        return parse(*text, notes);
    }
    const bool written = FileUtil::writeFileAtomic(file, defaultFileText());
    if (notes != nullptr) {
        notes->push_back(written ? "首次启动：已写出 " + file.string() + "，各项服务为默认值，可在其中配置。"
                                 : "首次启动：无法写出 " + file.string() + "，各项服务使用默认值。");
    }
    return ServiceConfig{};
}
