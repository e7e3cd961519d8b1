#include "fakes/ConversionFakes.h"

#include "fakes/FakeMakerServices.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <functional>

namespace {

constexpr const char* kJson = "application/json;charset=UTF-8";

} // namespace

std::string ConversionFakes::errorAnswer(Failure failure)
{
    switch (failure) {
    case Failure::AdzoneArgument:
        return FakeTopAnswers::errorJson(41, "Invalid arguments:adzone_id", "isv.invalid-parameter",
                                         "adzone_id 不能为空");
    case Failure::InvalidTimestamp:
        return FakeTopAnswers::errorJson(31, "Invalid timestamp", "isv.invalid-timestamp",
                                         "时间戳与服务器相差过大");
    case Failure::InvalidSession:
        return FakeTopAnswers::errorJson(27, "Invalid session", "invalid-sessionkey", "SessionKey非法");
    case Failure::SiteMismatch:
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.pid-not-correct",
                                         "请检查site_id和adzone_id是否匹配");
    case Failure::MissingSession:
        return FakeTopAnswers::errorJson(26, "Missing session");
    }
    return {};
}

std::string ConversionFakes::sinaShortFor(std::string_view longUrl)
{
    return "http://" + std::string(kShortDomain) + "/s" +
           std::to_string(std::hash<std::string_view>{}(longUrl) % 1000000007);
}

ConversionFakes::ConversionFakes()
{
    route();
}

bool ConversionFakes::start()
{
    return m_alliance.start() && m_server.start() && m_gateway.start();
}

void ConversionFakes::configure(ServiceConfig& services) const
{
    const std::string base = m_server.baseUrl();
    services.relayBase = base + "/";
    services.landingPageBase = base;
    services.alliancePublisherBase = m_alliance.baseUrl();
    services.allianceAdvertiserBase = m_alliance.baseUrl();
    services.allianceMediaBase = m_alliance.baseUrl();
    services.weiboShortUrlBase = base;
    services.weiboAppKey = "2849184197";
    services.sinaShortUrlBase = base + "/sina";
    services.sinaAppKey = "31641035";
    services.sinaShortDomain = std::string(kShortDomain);
    // No gateway: every answer comes through the relay.
    services.topGateway.clear();
}

void ConversionFakes::routeThroughGateway(ServiceConfig& services, FakeTopGateway::TimeSource now)
{
    {
        std::lock_guard lock(m_mutex);
        m_relayWorks = false;
    }
    m_gateway.setTimeSource(std::move(now));
    services.topGateway = m_gateway.url();
    services.topAppKey = kAppKey;
    services.topAppSecret = kAppSecret;
}

void ConversionFakes::relay(const std::string& page,
                            std::string (ConversionFakes::*answer)(const httplib::Request&) const)
{
    m_server.server().Get(page, [this, answer](const httplib::Request& req, httplib::Response& res) {
        bool works = true;
        {
            std::lock_guard lock(m_mutex);
            works = m_relayWorks;
        }
        if (works) {
            res.set_content((this->*answer)(req), kJson);
        } else {
            res.set_content("<html><body>502 Bad Gateway nginx</body></html>", "text/html");
        }
    });
}

void ConversionFakes::route()
{
    relay(FakeMakerServices::kItemInfoPage, &ConversionFakes::itemInfo);
    relay(FakeMakerServices::kPrivilegePage, &ConversionFakes::privilege);
    relay(FakeMakerServices::kShortLinkPage, &ConversionFakes::shortLink);
    relay(FakeMakerServices::kTokenPage, &ConversionFakes::token);
    auto& s = m_server.server();
    // The landing-page host's coupon data is no relay page.
    s.Get(std::string(kCouponPath), [this](const httplib::Request& req, httplib::Response& res) {
        res.set_content(coupon(req), kJson);
    });
    s.Get(std::string(kWeiboPath), [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        res.set_content(shorten(req, m_weiboWorks, false), kJson);
    });
    s.Get("/sina" + std::string(kSinaPath), [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        res.set_content(shorten(req, m_sinaWorks, true), kJson);
    });
    s.Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(m_mutex);
        const auto it = m_files.find(req.matches[1].str());
        if (it == m_files.end()) {
            // As a web server answers: an error page, not an empty body.
            res.status = 404;
            res.set_content("<html><head><title>404 Not Found</title></head><body><h1>404 Not Found</h1>"
                            "</body></html>",
                            "text/html");
            return;
        }
        if (it->second.empty() && !m_fileFolder.empty()) {
            res.set_content(FileUtil::readFile(m_fileFolder / it->first).value_or(""), "image/jpeg");
            return;
        }
        res.set_content(it->second, "image/jpeg");
    });
    m_alliance.fake().server().Get(std::string(kAuctionCodePath),
                                   [this](const httplib::Request& req, httplib::Response& res) {
                                       res.set_content(auctionCode(req), kJson);
                                   });
}

const ConversionFakes::Product* ConversionFakes::product(const std::string& id) const
{
    const auto it = m_products.find(id);
    return it == m_products.end() ? nullptr : &it->second;
}

std::string ConversionFakes::itemInfo(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    const std::string id = req.get_param_value("num_iids");
    const Product* p = product(id);
    return p && p->item.id == id
               ? FakeTopAnswers::itemInfoJson(p->item)
               : FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist", "商品不存在");
}

std::string ConversionFakes::privilege(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    const Product* p = product(req.get_param_value("item_id"));
    if (p && !p->privilegeAnswer.empty()) {
        return p->privilegeAnswer;
    }
    if (req.get_param_value("session").empty()) {
        return errorAnswer(Failure::MissingSession);
    }
    if (!p) {
        return FakeTopAnswers::errorJson(15, "Remote service error", "isv.item-not-exist",
                                         "该商品不支持推广");
    }
    return FakeTopAnswers::privilegeJson(p->item, req.get_param_value("adzone_id"));
}

std::string ConversionFakes::shortLink(const httplib::Request& req) const
{
    const std::string url = TextUtil::between(req.get_param_value("requests"), "\"url\":\"", "\"");
    return FakeTopAnswers::spreadJson(FakeTopAnswers::shortUrlFor(url));
}

std::string ConversionFakes::token(const httplib::Request& req) const
{
    return FakeTopAnswers::tpwdJson(FakeTopAnswers::tokenFor(req.get_param_value("url")));
}

std::string ConversionFakes::coupon(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_coupons.find(req.get_param_value("itemId") + "_" + req.get_param_value("activityId"));
    if (it == m_coupons.end() || !it->second.valid) {
        return R"({"success":true,"result":{"retStatus":4,"msg":"该优惠券不存在或者已经过期"}})";
    }
    return R"({"success":true,"result":{"retStatus":0,"amount":")" + it->second.amount +
           R"(","startFee":"19.00","effectiveStartTime":"2024-01-01 00:00:00","item":{"itemId":)" +
           req.get_param_value("itemId") + "}}}";
}

std::string ConversionFakes::auctionCode(const httplib::Request& req) const
{
    if (!m_alliance.knowsSession(req)) {
        return R"({"data":{"noLogin":true},"ok":false,"info":{"message":"nologin"}})";
    }
    std::lock_guard lock(m_mutex);
    const Product* p = product(req.get_param_value("auctionid"));
    if (!p || p->auctionShortLink.empty()) {
        return R"({"data":{"noLogin":false},"ok":false,"info":{"message":"系统错误"}})";
    }
    return R"({"data":{"taoToken":")" + p->auctionToken + R"(","couponShortLinkUrl":null,"shortLinkUrl":")" +
           p->auctionShortLink + R"(","clickUrl":"https://s.click.taobao.com/t?e=x"},"ok":true})";
}

std::string ConversionFakes::shorten(const httplib::Request& req, bool works, bool list) const
{
    const std::string longUrl = req.get_param_value("url_long");
    if (!works || req.get_param_value("source").empty() || longUrl.empty()) {
        return R"({"error":"source paramter(appkey) is missing","error_code":10006})";
    }
    // Both URLs as a JSON encoder writes them, slashes escaped.
    const std::string entry = R"({"url_short":")" + FakeTopAnswers::escapeSlashes(sinaShortFor(longUrl)) +
                              R"(","url_long":")" + FakeTopAnswers::escapeSlashes(longUrl) + R"(","type":0})";
    return list ? "[" + entry + "]" : R"({"urls":[)" + entry + "]}";
}

void ConversionFakes::addProduct(const FakeItem& item)
{
    m_gateway.addItem(item);
    std::lock_guard lock(m_mutex);
    m_products[item.id].item = item;
}

void ConversionFakes::setPrivilegeAnswer(std::string_view itemId, std::string answer)
{
    m_gateway.setPrivilegeAnswer(std::string(itemId), answer);
    std::lock_guard lock(m_mutex);
    m_products[std::string(itemId)].privilegeAnswer = std::move(answer);
}

void ConversionFakes::setCoupon(std::string_view itemId, std::string_view activityId, std::string amount,
                                bool valid)
{
    std::lock_guard lock(m_mutex);
    m_coupons[std::string(itemId) + "_" + std::string(activityId)] = {std::move(amount), valid};
}

void ConversionFakes::setAuctionCode(std::string_view itemId, std::string token, std::string shortLink)
{
    std::lock_guard lock(m_mutex);
    Product& p = m_products[std::string(itemId)];
    p.auctionToken = std::move(token);
    p.auctionShortLink = std::move(shortLink);
}

void ConversionFakes::setWeiboWorks(bool works)
{
    std::lock_guard lock(m_mutex);
    m_weiboWorks = works;
}

void ConversionFakes::setSinaWorks(bool works)
{
    std::lock_guard lock(m_mutex);
    m_sinaWorks = works;
}

void ConversionFakes::addFile(const std::string& name, std::string bytes)
{
    std::lock_guard lock(m_mutex);
    if (!m_fileFolder.empty() && FileUtil::writeFileAtomic(m_fileFolder / name, bytes)) {
        std::string().swap(bytes); // its memory too
    }
    m_files[name] = std::move(bytes);
}

void ConversionFakes::keepFilesIn(std::filesystem::path folder)
{
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    std::lock_guard lock(m_mutex);
    m_fileFolder = std::move(folder);
}

std::string ConversionFakes::fileUrl(std::string_view name) const
{
    return m_server.baseUrl() + "/files/" + std::string(name);
}
