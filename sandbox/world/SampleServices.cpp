#include "world/SampleServices.h"

SampleServices::SampleServices()
{
    m_conversion.alliance().setNick(kNick);
    m_oauth.setAccessToken(sessionValue());
    // Chatter of another group the feed follows: never queued.
    m_feed.post({"1", "700999999", "20002", FakeGroupFeed::feedContent("别的群的消息 https://example.com/")});
}

bool SampleServices::start()
{
    return m_conversion.start() && m_maker.start() && m_deals.start() && m_feed.start() && m_oauth.start() &&
           m_h5.start() && m_closed.start();
}

ServiceConfig SampleServices::config() const
{
    ServiceConfig c;
    m_conversion.configure(c);
    const std::string closed = m_closed.baseUrl();
    c.authorizationStoreBase = m_maker.baseUrl();
    c.oauthAuthorize = m_oauth.authorizeUrl();
    c.topAppKey = kAppKey;
    c.wechatLandingBase = closed + "/landing";
    c.baiduTranslatePage = closed + "/translate";
    c.h5GatewayBase = m_h5.baseUrl();
    c.h5AppKey = kH5AppKey;
    c.chatConsoleBase = m_h5.baseUrl();
    c.qrServiceBase = closed + "/qr";
    c.makerWebAddress = "sandbox.xuediao.local";
    c.dealServiceBase = m_deals.baseUrl();
    c.groupFeedUrl = m_feed.url();
    c.collectionGroup = kCollectionGroup;
    c.productSite = closed + "/xuan";
    c.coolqPort = std::to_string(0); // any free port: the world hands it to the QQ-bot bridge
    if (m_currentMethods) {
        c.topGateway = m_conversion.gatewayUrl();
        c.topAppSecret = ConversionFakes::kAppSecret;
    }
    // No helper programs: the sandbox hands in both logins itself.
    c.allianceLoginHelper.clear();
    c.mobileLoginHelper.clear();
    c.recommendedDealsHelper.clear();
    return c;
}

void SampleServices::useCurrentMethods(const std::string& siteId)
{
    m_currentMethods = true;
    m_conversion.gateway().setValidSession(sessionValue());
    m_conversion.gateway().setSite(siteId);
}

void SampleServices::setTimeSource(const std::function<std::int64_t()>& now)
{
    m_conversion.gateway().setTimeSource(now);
    m_h5.setTimeSource(now);
}

void SampleServices::keepLean(std::size_t n, const std::filesystem::path& pictureFolder)
{
    m_conversion.keepFilesIn(pictureFolder);
    for (FakeServer* fake :
         {&m_conversion.server(), &m_conversion.alliance().fake(), &m_conversion.gateway().fake(),
          &m_maker.fake(), &m_deals.fake(), &m_feed.fake(), &m_oauth.fake(), &m_h5.fake(), &m_closed}) {
        fake->keepLast(n);
    }
}

void SampleServices::setPositions(std::vector<std::pair<std::string, std::string>> namesAndPids)
{
    m_conversion.alliance().setPositions(std::move(namesAndPids));
}

void SampleServices::stock(SampleDeal& deal, std::string picture)
{
    m_conversion.addFile(deal.pictureName, std::move(picture));
    deal.item.picture = pictureUrl(deal);
    m_conversion.addProduct(deal.item);
    if (deal.hasCoupon()) {
        m_conversion.setCoupon(deal.item.id, deal.activityId, deal.couponAmount, true);
    } else {
        m_conversion.setAuctionCode(deal.item.id, deal.auctionToken(), deal.auctionShortLink());
    }
}

std::string SampleServices::pictureUrl(const SampleDeal& deal) const
{
    return m_conversion.fileUrl(deal.pictureName);
}

void SampleServices::offerInCloud(const SampleDeal& deal)
{
    FakeDeal offer;
    offer.itemId = deal.item.id;
    offer.title = deal.item.title;
    offer.picture = pictureUrl(deal);
    offer.onSale = deal.item.reservePrice;
    offer.afterCoupon = deal.item.finalPrice;
    offer.couponValue = deal.hasCoupon() ? deal.couponAmount : "0";
    if (deal.hasCoupon()) {
        offer.couponLink = "https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=7000" +
                           deal.item.id.substr(9) + "&activityId=" + deal.activityId;
    }
    offer.copy = deal.blurb;
    offer.category = kCloudCategory;
    offer.commission = 30;
    m_deals.stock(std::move(offer));
}

void SampleServices::postInCollectionGroup(const SampleDeal& deal)
{
    const std::string content = deal.dealText() + "{img" + pictureUrl(deal) + "img}";
    m_feed.post({deal.item.id, kCollectionGroup, "10001", FakeGroupFeed::feedContent(content)});
}

std::string SampleServices::mobileLoginPayload() const
{
    return "yhm[" + std::string(kSendingAccount) + "]yhmcookies[" + m_h5.loginCookies() + "]cookies";
}

void SampleServices::addMobileGroup(const std::string& groupId, const std::string& title)
{
    m_h5.addGroup(groupId, title);
}
