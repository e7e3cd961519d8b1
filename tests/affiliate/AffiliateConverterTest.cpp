#include "ConversionWorld.h"

#include "compose/ChannelName.h"
#include "text/TextUtil.h"

#include <gmock/gmock.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;
using Failure = ConversionFakes::Failure;

const std::string kQq(ChannelName::kQq);
const std::string kWeChat(ChannelName::kWeChat);
const std::string kMobile(ChannelName::kMobileTaobao);

class AffiliateConverterTest : public ConversionWorld {};

TEST_F(AffiliateConverterTest, EachFailingAnswerGivesItsTextFirstMatchWins)
{
    const std::string pidText =
        "推广位PID设置错误，请检查推广位PID！（正确推广位PID格式：推广位名称（mm_xxx_xxx_xxx）";
    const std::string sessionText = "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！";
    const struct {
        std::string answer;
        std::string text;
    } cases[] = {
        {ConversionFakes::errorAnswer(Failure::AdzoneArgument), pidText},
        // "Invalid timestamp" is the clock, though "Invalid" also marks a bad session.
        {ConversionFakes::errorAnswer(Failure::InvalidTimestamp), "电脑时间不正确，请修改正确时间！"},
        {R"({"error_response":{"msg":"Invalid timestamp","sub_msg":"session expired"}})",
         "电脑时间不正确，请修改正确时间！"},
        {ConversionFakes::errorAnswer(Failure::InvalidSession), sessionText},
        {ConversionFakes::errorAnswer(Failure::SiteMismatch), pidText + "！"},
        {ConversionFakes::errorAnswer(Failure::MissingSession), sessionText},
        {R"({"tbk_privilege_get_response":{"result":{"data":{"max_commission_rate":"30"}}}})",
         "获取推广链接失败！"},
        {"<html>502 Bad Gateway</html>", "获取推广链接失败！"}, // and no gateway to fall back on
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        fakes.setPrivilegeAnswer(couponItem().id, c.answer);
        ProductInfo product;
        EXPECT_EQ(convert(couponItem().id, kActivity, kQq, product), "");
        EXPECT_EQ(logTexts().back(), c.text);
        EXPECT_EQ(product.message, "");
    }
}

TEST_F(AffiliateConverterTest, CouponDealGetsSharedLinkTokenAndPosterFields)
{
    ProductInfo product;
    const std::string message = convert(couponItem().id, kActivity, kQq, product);

    const std::string click = "https://uland.taobao.com/coupon/edetail?e=fake520000000001&pid=56";
    const std::string shortLink = FakeTopAnswers::shortUrlFor(click + "&activityId=" + kActivity);
    EXPECT_EQ(product.affiliateLink, click);
    EXPECT_EQ(product.promotionLink, shortLink); // QQ keeps the alliance's short link
    EXPECT_EQ(product.channelLink, shortLink);
    EXPECT_EQ(product.taobaoToken,
              FakeTopAnswers::tokenFor(shortLink + "?un=" + world.services.shareUn +
                                       "&share_crt_v=1&ut_sk=" + world.services.shareUtSk));
    EXPECT_EQ(product.title, "加厚保温杯 大容量"); // the deal's own title line wins
    EXPECT_EQ(product.imageUrl, couponItem().picture);
    EXPECT_EQ(product.originalPrice, "59.00");
    EXPECT_EQ(product.finalPrice, "19.90");
    EXPECT_EQ(product.salesVolume, "1234");
    EXPECT_EQ(product.shopKind, "天猫");
    EXPECT_EQ(product.commissionRate, "30.50");
    EXPECT_EQ(converter.commissionRate(), "30.50");
    EXPECT_EQ(product.couponAmount, "10"); // the page's 10.00
    EXPECT_EQ(product.priceAfterCoupon, "9.9");
    EXPECT_EQ(product.recommendation, "保温12小时，办公室必备");

    EXPECT_EQ(message, product.message);
    EXPECT_THAT(message, HasSubstr("\r\n领券下单：" + shortLink + "\r\n复制这条信息" + product.taobaoToken));
    EXPECT_THAT(message, EndsWith(",打开[手/机/Tao/Bao]即可领券并下单。"));
    EXPECT_EQ(product.messageFirstLine, message.substr(0, message.find("\r\n")));
    EXPECT_THAT(product.messageText, Not(HasSubstr("http")));
    EXPECT_THAT(product.messageText, Not(HasSubstr("￥")));
    EXPECT_EQ(logTexts().back(),
              "QQ群—商品ID：520000000001，推广链接转换完成，佣金比例：30.50 优惠券价格：10");
    EXPECT_THAT(waits(), ElementsAre(AffiliateConverter::kPauseMs)); // after the coupon page
}

TEST_F(AffiliateConverterTest, CouponAmountComesFromThePageElseFromTheAnswersCouponText)
{
    const struct {
        std::string activity;
        std::string pageAmount; // "" : the page names no coupon
        std::string couponInfo;
        std::string amount;
        std::string afterCoupon;
    } cases[] = {
        {kActivity, "10.00", "满19元减5元", "10", "9.9"},
        {kActivity, "", "满19元减5元", "5", "14.9"},
        {"", "", "满19元减5.0元", "5", "14.9"},
        {"", "", "满99元减10.05元", "10.05", "9.85"}, // only a trailing .0 or .00 goes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.couponInfo);
        FakeItem item = couponItem();
        item.couponInfo = c.couponInfo;
        fakes.addProduct(item);
        fakes.setCoupon(item.id, kActivity, c.pageAmount, !c.pageAmount.empty());
        std::filesystem::remove_all(world.paths.cacheQuan());
        ProductInfo product;
        ASSERT_NE(convert(item.id, c.activity, kQq, product), "");
        EXPECT_EQ(product.couponAmount, c.amount);
        EXPECT_EQ(product.priceAfterCoupon, c.afterCoupon);
    }
}

TEST_F(AffiliateConverterTest, DealWithoutCouponTakesTheAlliancesAuctionCode)
{
    ProductInfo product;
    const std::string message = convert(plainItem().id, "", kMobile, product);

    EXPECT_EQ(fakes.allianceCount("/common/violationInfo.json"), 1u); // the session was checked first
    ASSERT_EQ(fakes.allianceCount(ConversionFakes::kAuctionCodePath), 1u);
    const RecordedRequest lookup = fakes.alliance().fake().requests().back();
    EXPECT_EQ(lookup.param("auctionid"), plainItem().id);
    EXPECT_EQ(lookup.param("adzoneid"), "56");
    EXPECT_EQ(lookup.param("siteid"), "34");
    EXPECT_EQ(lookup.param("_tb_token_"), "fake-token");

    EXPECT_EQ(product.promotionLink, kAuctionLink);
    EXPECT_EQ(product.taobaoToken, kAuctionToken);
    EXPECT_EQ(product.couponAmount, "0");
    EXPECT_EQ(product.priceAfterCoupon, "35");
    EXPECT_EQ(product.finalPrice, "35");
    EXPECT_EQ(product.shopKind, "淘宝");
    EXPECT_THAT(message,
                HasSubstr("\r\n抢购地址：" + std::string(kAuctionLink) + "\r\n复制这条信息" + kAuctionToken));
    EXPECT_THAT(message, EndsWith(",打开[手/机/Tao/Bao]即可下单。"));
    EXPECT_THAT(waits(), ElementsAre(AffiliateConverter::kPauseMs)); // after the alliance lookup

    fakes.setAuctionCode(plainItem().id, "", "");
    EXPECT_EQ(convert(plainItem().id, "", kMobile, product), "");
    EXPECT_EQ(logTexts().back(), "获取推广链接失败！");
}

TEST_F(AffiliateConverterTest, TemplateIsUsedOnlyWithEveryItemDetail)
{
    customText = true;
    ProductInfo product;
    std::string message = convert(couponItem().id, kActivity, kWeChat, product);
    EXPECT_THAT(message, StartsWith("加厚保温杯 大容量\r\n券10元，券后9.9\r\n领：" + product.promotionLink));

    FakeItem partial = couponItem();
    partial.id = "520000000003";
    partial.volume = "";
    fakes.addProduct(partial);
    message = convert(partial.id, "", kWeChat, product);
    EXPECT_THAT(message, HasSubstr("\r\n领券下单：")); // the standard form
    EXPECT_THAT(message, Not(HasSubstr("券后")));
}

TEST_F(AffiliateConverterTest, LookupsAreCachedOnDiskAndNotRepeated)
{
    ProductInfo product;
    ASSERT_NE(convert(couponItem().id, kActivity, kQq, product), "");
    ASSERT_NE(convert(couponItem().id, kActivity, kQq, product), "");
    EXPECT_EQ(fakes.count("/topapi_shangpinxiangqingjianban.php"), 1u);
    EXPECT_EQ(fakes.count(ConversionFakes::kCouponPath), 1u);
    EXPECT_EQ(fakes.count("/topapi_gaoxiao.php"), 2u); // the user's link is asked for each time
    EXPECT_EQ(converter.couponValid(couponItem().id, kActivity), "正常");
    EXPECT_EQ(fakes.count(ConversionFakes::kCouponPath), 1u);

    // Every file is kept in GBK, as the program folder's files are, and read back from it.
    const auto item = FileUtil::readFile(world.paths.cacheItem() / "520000000001.qz");
    ASSERT_TRUE(item);
    EXPECT_THAT(*item, HasSubstr("\"pict_url\":\"https://img.alicdn.com/"));
    EXPECT_THAT(*item, HasSubstr(TextUtil::utf8ToGbk("\"title\":\"测试商品 加厚保温杯\"")));
    EXPECT_THAT(*item, Not(HasSubstr(",")));
    EXPECT_EQ(converter.itemDetails(couponItem().id).title, "测试商品 加厚保温杯");
    EXPECT_EQ(fakes.count("/topapi_shangpinxiangqingjianban.php"), 1u);
    EXPECT_TRUE(std::filesystem::exists(world.paths.cacheQuan() / "520000000001_act0001.qz"));
    int records = 0;
    for (const auto& entry : std::filesystem::directory_iterator(world.paths.cacheApi())) {
        if (entry.path().filename().string().ends_with("_520000000001.qz")) {
            ++records;
            EXPECT_THAT(FileUtil::readFile(entry.path()).value_or(""),
                        HasSubstr(TextUtil::utf8ToGbk("满19元减10元")));
        }
    }
    EXPECT_GE(records, 1);
}

TEST_F(AffiliateConverterTest, CouponValidityIsReadFromThePage)
{
    fakes.setCoupon(couponItem().id, "gone", "", false);
    EXPECT_EQ(converter.couponValid(couponItem().id, kActivity), "正常");
    EXPECT_EQ(converter.couponValid(couponItem().id, "gone"), "");
    EXPECT_EQ(converter.couponValid(couponItem().id, "gone"), ""); // an expired page is asked again
    EXPECT_EQ(fakes.count(ConversionFakes::kCouponPath), 3u);
    EXPECT_THAT(waits(), ElementsAre(2000, 2000, 2000));
    EXPECT_THAT(FileUtil::readFile(world.paths.cacheQuan() / "520000000001_gone.qz").value_or(""),
                HasSubstr(TextUtil::utf8ToGbk("该优惠券不存在或者已经过期")));
    // Outside input names the cache file: it stays in its folder.
    EXPECT_EQ(converter.couponValid("../../x", "/etc/passwd"), "");
    EXPECT_TRUE(std::filesystem::exists(world.paths.cacheQuan() / ".._.._x__etc_passwd.qz"));
}

TEST_F(AffiliateConverterTest, WeChatChannelLinkIsAlwaysShortened)
{
    const struct {
        bool shortLinks;
        bool baidu, custom, kuaizhan;
    } cases[] = {
        {true, false, false, false}, {false, false, false, false}, {true, true, false, false},
        {false, true, false, false}, {true, false, true, false},   {false, false, false, true},
    };
    world.services.wechatLandingBase = "https://wx.example.com";
    world.services.kuaizhanPage = "https://kz.example.com/p";
    world.services.tokenDisplayPage = "https%3A%2F%2Ftoken.example.com%2F%3Ft%3D";
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shortLinks << c.baidu << c.custom << c.kuaizhan);
        edit([&](Settings& s) {
            s.选择框_开启短连接 = c.shortLinks;
            s.单选框_微信短连接_百度 = c.baidu;
            s.单选框_微信短连接_自定义 = c.custom;
            s.单选框_微信短连接_快站 = c.kuaizhan;
            s.编辑框_自定义域名 = "\r\n  \r\nd1.example.com\r\n";
        });
        ProductInfo product;
        ASSERT_NE(convert(couponItem().id, kActivity, kWeChat, product), "");
        EXPECT_THAT(product.channelLink, StartsWith("http://t.cn/"));
        EXPECT_EQ(product.channelLink, ConversionFakes::sinaShortFor(shortened().back()));
    }
}

TEST_F(AffiliateConverterTest, WeChatWrappingsCarryTheTokenCore)
{
    world.services.wechatLandingBase = "https://wx.example.com";
    world.services.kuaizhanPage = "https://kz.example.com/p";
    world.services.tokenDisplayPage = "https%3A%2F%2Ftoken.example.com%2F%3Ft%3D";
    const std::string token = "￥Ab/Cd《12￥";
    EXPECT_EQ(ShortLinkMaker::tokenCore(token), "AbCd12");
    const ShortLinkMaker& links = converter.shortLinks();
    Settings s;
    s.编辑框_自定义域名 = "\r\nd1.example.com\r\n\r\n";
    s.单选框_微信短连接_自定义 = true;
    const auto wrapped = [&](auto make) {
        make();
        return shortened().back();
    };
    EXPECT_EQ(wrapped([&] {
                  links.channelShortForm(s, "https://s.click/x?a=1", kWeChat, token, "https://i/p.jpg");
              }),
              "http://d1.example.com/?token=AbCd12&url=" + TextUtil::urlEncode("https://s.click/x?a=1") +
                  "&img=" + TextUtil::urlEncode("https://i/p.jpg"));
    s.单选框_微信短连接_自定义 = false;
    s.单选框_微信短连接_快站 = true;
    EXPECT_EQ(wrapped([&] { links.channelShortForm(s, "L", kWeChat, token, "https://i/p.jpg"); }),
              "https://kz.example.com/p?taowords=AbCd12&pic=" + TextUtil::base64("https://i/p.jpg"));
    s.单选框_微信短连接_快站 = false;
    EXPECT_EQ(wrapped([&] { links.channelShortForm(s, "L", kWeChat, token, "I"); }),
              world.services.baiduTranslatePage + "/transpage?query=" + world.services.tokenDisplayPage +
                  "AbCd12&source=url&ie=utf8&from=auto&to=zh&render=1");
    EXPECT_EQ(wrapped([&] { links.channelLink(s, "L", kWeChat, token, "I"); }),
              "https://wx.example.com/wx/?token=AbCd12");
}

TEST_F(AffiliateConverterTest, CustomDomainChoiceEndsWhenNoDomainIsSet)
{
    Settings s;
    s.单选框_微信短连接_自定义 = true;
    s.编辑框_自定义域名 = "\r\n   \r\n";
    const std::string link =
        converter.shortLinks().channelShortForm(s, "https://s.click/x", kWeChat, "￥T￥", "I");
    EXPECT_EQ(shortened().back(), "https://s.click/x"); // the plain link, still shortened
    EXPECT_EQ(link, ConversionFakes::sinaShortFor("https://s.click/x"));
    EXPECT_TRUE(logged("编辑框_自定义域名没有可用的域名"));
}

TEST_F(AffiliateConverterTest, ShortFormsByChannel)
{
    const std::string link = "https://s.click.taobao.com/abc";
    const std::string sina = ConversionFakes::sinaShortFor(link);
    const struct {
        std::string channel;
        bool alliance, sinaKind;
        std::string expected;
    } cases[] = {
        {kQq, true, false, link},     {kQq, false, true, sina},     {kQq, false, false, link},
        {kMobile, false, true, link}, {"日记", false, false, sina},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.channel);
        Settings s;
        s.单选框_QQ短连接_联盟 = c.alliance;
        s.单选框_QQ短连接_新浪 = c.sinaKind;
        EXPECT_EQ(converter.shortLinks().channelShortForm(s, link, c.channel, "", ""), c.expected);
    }
}

TEST_F(AffiliateConverterTest, SinaShortLinkFallsBackToTheOlderServiceThenToTheUrl)
{
    const std::string url = "https://s.click.taobao.com/abc";
    const struct {
        bool weibo, sina;
        std::string expected;
        std::size_t weiboCalls, sinaCalls;
    } cases[] = {
        {true, true, ConversionFakes::sinaShortFor(url), 1, 0},
        {false, true, ConversionFakes::sinaShortFor(url), 1, 1},
        {false, false, url, 1, 1},
    };
    for (const auto& c : cases) {
        fakes.server().clearRequests();
        fakes.setWeiboWorks(c.weibo);
        fakes.setSinaWorks(c.sina);
        EXPECT_EQ(converter.shortLinks().sinaShortLink(url), c.expected);
        EXPECT_EQ(fakes.count(ConversionFakes::kWeiboPath), c.weiboCalls);
        EXPECT_EQ(fakes.count("/sina" + std::string(ConversionFakes::kSinaPath)), c.sinaCalls);
    }
}

TEST_F(AffiliateConverterTest, SinaShortLinkNeedsAnApplicationKey)
{
    const std::string url = "https://s.click.taobao.com/abc";
    const std::string sinaPath = "/sina" + std::string(ConversionFakes::kSinaPath);
    world.services.weiboAppKey.clear();
    world.services.sinaAppKey.clear();
    EXPECT_EQ(converter.shortLinks().sinaShortLink(url), url);
    EXPECT_EQ(fakes.count(ConversionFakes::kWeiboPath) + fakes.count(sinaPath), 0u);
    EXPECT_THAT(logTexts(), ElementsAre("新浪短连接：没有设置短网址应用密钥，使用原链接！"));

    // One key is enough: the service without one is not asked.
    world.services.sinaAppKey = "31641035";
    EXPECT_EQ(converter.shortLinks().sinaShortLink(url), ConversionFakes::sinaShortFor(url));
    EXPECT_EQ(fakes.count(ConversionFakes::kWeiboPath), 0u);
    EXPECT_EQ(fakes.count(sinaPath), 1u);
}

TEST_F(AffiliateConverterTest, ShortLinkIsNotShortenedAgain)
{
    const std::string url = "https://s.click.taobao.com/abc";
    const std::string once = ConversionFakes::sinaShortFor(url);
    fakes.server().clearRequests();
    for (const std::string& shortLink : {once, std::string("HTTPS://T.CN/x?y=1")}) {
        EXPECT_EQ(converter.shortLinks().sinaShortLink(shortLink), shortLink);
    }
    EXPECT_EQ(fakes.count(ConversionFakes::kWeiboPath), 0u);
    // A host that merely contains the domain is shortened.
    EXPECT_NE(converter.shortLinks().sinaShortLink("http://t.cn.example.com/a"), "http://t.cn.example.com/a");
}

TEST_F(AffiliateConverterTest, SignedGatewayRoadGivesWhatTheRelayGives)
{
    const struct {
        std::string name;
        std::string itemId;
        std::string activity;
        std::string channel;
    } cases[] = {
        {"coupon deal on QQ", couponItem().id, kActivity, kQq},
        {"coupon deal on WeChat", couponItem().id, kActivity, kWeChat},
        {"deal without coupon", plainItem().id, "", kMobile},
    };
    const auto convertAll = [&] {
        std::vector<ProductInfo> products;
        for (const auto& c : cases) {
            std::filesystem::remove_all(world.paths.cacheItem()); // item details are asked anew
            ProductInfo product;
            EXPECT_NE(convert(c.itemId, c.activity, c.channel, product), "") << c.name;
            products.push_back(product);
        }
        return products;
    };
    const std::vector<ProductInfo> relayed = convertAll();
    fakes.routeThroughGateway(world.services, [this] { return world.platform.runtime.time().now(); });
    const std::vector<ProductInfo> signed_ = convertAll();

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_EQ(signed_[i].message, relayed[i].message);
        EXPECT_EQ(signed_[i].affiliateLink, relayed[i].affiliateLink);
        EXPECT_EQ(signed_[i].promotionLink, relayed[i].promotionLink);
        EXPECT_EQ(signed_[i].channelLink, relayed[i].channelLink);
        EXPECT_EQ(signed_[i].taobaoToken, relayed[i].taobaoToken);
        EXPECT_EQ(signed_[i].title, relayed[i].title);
        EXPECT_EQ(signed_[i].finalPrice, relayed[i].finalPrice);
        EXPECT_EQ(signed_[i].commissionRate, relayed[i].commissionRate);
    }
    std::set<std::string> methods;
    for (const RecordedRequest& r : fakes.gateway().fake().requests()) {
        methods.insert(r.param("method"));
    }
    EXPECT_EQ(methods, (std::set<std::string>{"taobao.tbk.item.info.get", "taobao.tbk.privilege.get",
                                              "taobao.tbk.spread.get", "taobao.tbk.tpwd.create"}));

    // The gateway's own answers are classified as the relay's are.
    ProductInfo product;
    EXPECT_EQ(convert(couponItem().id, kActivity, kQq, product, "stale-session"), "");
    EXPECT_EQ(logTexts().back(), "高佣金Api授权错误，请点击软件上面的【联盟】查看设置方法！");
}

TEST(AffiliateConverterAmounts, PosterFormsDropOnlyTrailingZeros)
{
    const std::pair<std::string, std::string> cases[] = {
        {"10.00", "10"}, {"10.0", "10"}, {"10.05", "10.05"}, {"19.90", "19.90"}, {"100", "100"}, {"", ""},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(AffiliateConverter::posterAmount(in), out) << in;
    }
}

} // namespace
