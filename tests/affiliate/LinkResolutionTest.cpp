#include "LinkWorld.h"

#include "affiliate/LinkCache.h"
#include "fakes/LinkFakes.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::string_view kFirst = "正在第一次解析连接，请稍后···";
constexpr std::string_view kSecond = "正在第二次解析连接，请稍后···";

class LinkResolution : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(fakes.start()); }

    ParsedLinks scan(std::string_view text)
    {
        return resolver.findProductIds(text, LinkResolver::kPoolPattern, "人工-");
    }
    bool logged(std::string_view text) const
    {
        const auto texts = world.logTexts();
        return std::find(texts.begin(), texts.end(), text) != texts.end();
    }

    LinkFakes fakes;
    LinkWorld world;
    LinkResolver resolver = world.resolver(fakes.network());
};

struct ClassCase {
    const char* name;
    std::string link;
    std::string itemId;
    std::string activityId;
};

TEST_F(LinkResolution, EveryKindOfLinkGivesItsIds)
{
    const std::vector<ClassCase> cases{
        {"item host, as it stands", "https://item.taobao.com/item.htm?id=560123456789", "560123456789", ""},
        {"coupon page, as it stands", "https://shop.m.taobao.com/shop/coupon.htm?sellerId=1&activityId=cp1",
         "", "cp1"},
        {"H5 coupon page, as it stands", "https://h5.m.taobao.com/ump/coupon/detail/index.html?activityId=h5",
         "", ""},
        {"Tmall mobile host, resolved", "https://detail.m.tmall.com/item.htm?id=611111111111", "611111111111",
         ""},
        {"mobile H5 host, resolved", "https://h5.m.taobao.com/awp/core/detail.htm?id=622222222222",
         "622222222222", ""},
        {"landing page, id in its coupon data", fakes.addLandingPage("act1", "633333333333"), "633333333333",
         "act1"},
        {"landing page, id in its link", fakes.addLandingPage("act2", "", "itemId=644444444444"),
         "644444444444", "act2"},
        {"short link to a short item URL",
         fakes.addShortLink("s1", "https://a.m.taobao.com/i655555555555.htm?sm=1"), "655555555555", ""},
        {"short link to a coupon page",
         fakes.addShortLink("s2", "https://shop.m.taobao.com/shop/coupon.htm?sellerId=1&activityId=sc2"), "",
         "sc2"},
        {"redirect to a coupon page",
         fakes.addRedirect("r1",
                           "https://taoquan.taobao.com/coupon/unify_apply.htm?sellerId=2&activityId=rc1"),
         "", "rc1"},
        {"click chain to an item",
         fakes.addClickChain("c1", "https://item.taobao.com/item.htm?id=666666666666").link, "666666666666",
         ""},
        {"click chain to a coupon page",
         fakes.addClickChain("c2", "https://market.m.taobao.com/apps/coupon.html?activityId=cc2").link, "",
         "cc2"},
        {"click link, asked again over http",
         fakes.addClickChain("c3", "https://detail.tmall.com/item.htm?id=677777777777").clickLink,
         "677777777777", ""},
    };
    for (const ClassCase& c : cases) {
        LinkWorld fresh;
        const ParsedLinks found =
            fresh.resolver(fakes.network())
                .findProductIds("【商品】纯棉T恤\r\n【下单】" + c.link + "\r\n券后9.9元",
                                LinkResolver::kPoolPattern, "人工-");
        EXPECT_EQ(found.itemId, c.itemId) << c.name;
        EXPECT_EQ(found.activityId, c.activityId) << c.name;
        EXPECT_FALSE(found.landingPageFailed) << c.name;
    }
}

TEST_F(LinkResolution, AResolvedLinkIsAskedForOnce)
{
    const std::string link = fakes.addShortLink("once", "https://a.m.taobao.com/i655555555555.htm");
    const std::string expected = "https://item.taobao.com/item.htm?id=655555555555.htm";
    EXPECT_EQ(resolver.resolveLink(link), expected);
    EXPECT_EQ(resolver.resolveLink(link), expected);
    EXPECT_EQ(fakes.hits("m.tb.cn", "/h.once").size(), 1u);
    EXPECT_EQ(FileUtil::readFile(world.paths.cacheApi() / "url_httpsmtbcnhonce.qz"), expected);
    const auto texts = world.logTexts();
    EXPECT_EQ(std::count(texts.begin(), texts.end(), kFirst), 1);

    // The second resolution's answer is kept too.
    const std::string chain =
        fakes.addClickChain("kept", "https://item.taobao.com/item.htm?id=688888888888").link;
    EXPECT_EQ(resolver.resolveLink(chain), "https://item.taobao.com/item.htm?id=688888888888");
    fakes.server().clearRequests();
    EXPECT_EQ(resolver.resolveLink(chain), "https://item.taobao.com/item.htm?id=688888888888");
    EXPECT_TRUE(fakes.hits().empty());
}

TEST_F(LinkResolution, ItemPagesFoundByTheFirstResolutionAreNotCached)
{
    const std::string text = "https://detail.m.tmall.com/item.htm?id=611111111111";
    EXPECT_EQ(scan(text).itemId, "611111111111");
    EXPECT_EQ(scan(text).itemId, "611111111111");
    EXPECT_EQ(fakes.hits("detail.m.tmall.com", "/item.htm").size(), 2u);
    EXPECT_TRUE(world.files(world.paths.cacheApi()).empty());
}

TEST_F(LinkResolution, AnUnresolvableLinkIsCachedAsItself)
{
    const std::string link = "http://dwz.cn/gone";
    EXPECT_EQ(resolver.resolveLink(link), link);
    EXPECT_TRUE(logged(kSecond));
    fakes.server().clearRequests();
    EXPECT_EQ(resolver.resolveLink(link), link);
    EXPECT_TRUE(fakes.hits().empty());
}

TEST_F(LinkResolution, ANetworkFailureIsNotCached)
{
    int calls = 0;
    const auto down = [&calls] {
        ++calls;
        HttpResponse response;
        response.error = HttpError::NoAnswer;
        return response;
    };
    LinkResolver offline =
        world.resolver({[down](const HttpRequest&) { return down(); },
                        [down](std::string_view, std::string_view, int, std::stop_token) { return down(); }});
    EXPECT_EQ(offline.resolveLink("http://dwz.cn/c1"), "http://dwz.cn/c1");
    EXPECT_EQ(calls, 5) << "first resolution, then the second: its final URL and three hops";
    EXPECT_TRUE(world.files(world.paths.cacheApi()).empty());
}

TEST_F(LinkResolution, TheScanStopsAtALandingPageWithoutAnItemId)
{
    const std::string landing = fakes.addLandingPage("none", "");
    const ParsedLinks found = scan("https://item.taobao.com/item.htm?id=560123456789\r\n" + landing +
                                   "\r\nhttps://detail.tmall.com/item.htm?id=570123456789");
    EXPECT_TRUE(found.landingPageFailed);
    EXPECT_EQ(found.itemId, "");
    EXPECT_EQ(found.activityId, "none");
    EXPECT_EQ(world.logTexts(), std::vector<std::string>{"人工-商品ID：560123456789"});
}

TEST_F(LinkResolution, LandingPageDataIsFetchedOnceThenPaused)
{
    const std::string landing = fakes.addLandingPage("act9", "699999999999", "pid=mm_1_2_3");
    EXPECT_EQ(resolver.itemIdFromLandingPage(landing), "699999999999");
    EXPECT_EQ(resolver.itemIdFromLandingPage(landing), "699999999999");

    const auto hits = fakes.hits("uland.taobao.com", "/cp/coupon");
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_TRUE(hits[0].secure);
    EXPECT_EQ(hits[0].request.param("activityId"), "act9");
    EXPECT_EQ(hits[0].request.header("User-Agent"),
              "Mozilla/5.0 (Windows NT 6.1; WOW64; rv:51.0) Gecko/20100101 Firefox/51.0");

    const auto stored = FileUtil::readFile(world.paths.cacheQuan() / LinkCache::landingFileName(landing));
    ASSERT_TRUE(stored);
    EXPECT_NE(stored->find(TextUtil::utf8ToGbk("夏季纯棉短袖T恤")), std::string::npos) << "kept in GBK";

    const auto waits = world.runtime.time().waits();
    ASSERT_EQ(waits.size(), 1u);
    EXPECT_EQ(waits[0].ms, 2000);
}

TEST_F(LinkResolution, LandingPagesAlikeInTheirTailAreToldApart)
{
    const std::string tail = "pid=mm_1_2_3&src=" + std::string(60, 'x');
    const std::string first = fakes.addLandingPage("actA", "611111111111", tail);
    const std::string second = fakes.addLandingPage("actB", "622222222222", tail);
    EXPECT_EQ(resolver.itemIdFromLandingPage(first), "611111111111");
    EXPECT_EQ(resolver.itemIdFromLandingPage(second), "622222222222");
    EXPECT_EQ(fakes.hits("uland.taobao.com", "/cp/coupon").size(), 2u);
}

TEST_F(LinkResolution, TheClickChainActsAsABrowser)
{
    const auto chain = fakes.addClickChain("hdr", "https://item.taobao.com/item.htm?id=612312312312");
    EXPECT_EQ(resolver.resolveClickLink(chain.link), "https://item.taobao.com/item.htm?id=612312312312");

    const auto entry = fakes.hits("dwz.cn", "/hdr");
    ASSERT_EQ(entry.size(), 2u) << "its final URL, then hop 1";
    EXPECT_EQ(entry[0].request.header("Referer"), "https://ai.taobao.com/");
    const auto click = fakes.hits("s.click.taobao.com", "/t");
    const auto jump = fakes.hits("s.click.taobao.com", "/t_jump");
    ASSERT_EQ(click.size(), 1u);
    ASSERT_EQ(jump.size(), 1u);

    struct Hop {
        const LinkFakes::Hit& hit;
        std::string language;
    };
    const std::vector<Hop> hops{{entry[1], "zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3"},
                                {click[0], "zh-CN,zh;q=0.8,en-US;q=0.5,en;q=0.3"},
                                {jump[0], "zh-cn,zh;q=0.8,en-us;q=0.5,en;q=0.3"}};
    for (const Hop& hop : hops) {
        EXPECT_TRUE(hop.hit.secure) << hop.hit.path;
        EXPECT_EQ(hop.hit.request.header("Host"), "s.click.taobao.com") << hop.hit.path;
        EXPECT_EQ(hop.hit.request.header("Accept"), LinkFakes::kBrowserAccept) << hop.hit.path;
        EXPECT_EQ(hop.hit.request.header("Accept-Language"), hop.language) << hop.hit.path;
        EXPECT_EQ(hop.hit.request.header("Connection"), "keep-alive") << hop.hit.path;
    }
    EXPECT_EQ(entry[1].request.header("Cookie"), "") << "the cookie store starts empty";
    // The referrer is the second hop's answer (the fake server shows Referer values decoded).
    EXPECT_EQ(jump[0].request.header("Referer"),
              "https://s.click.taobao.com/t_js?tu=https://s.click.taobao.com/t_jump?e=hdr");
    EXPECT_NE(jump[0].request.header("Cookie").find("tkclick=hdr"), std::string::npos);
    EXPECT_TRUE(logged(kSecond));
}

TEST_F(LinkResolution, HostRolesComeFromTheConfiguration)
{
    const ServiceConfig config = ServiceConfig::parse("[links]\nshort_link_host=tb.example.cn\n");
    LinkFakes own(config);
    ASSERT_TRUE(own.start());
    const std::string link = own.addShortLink("cfg", "https://a.m.taobao.com/i655555555555.htm");
    ASSERT_TRUE(link.starts_with("https://tb.example.cn/"));
    const ParsedLinks found =
        world.resolver(own.network(), config).findProductIds(link, LinkResolver::kPoolPattern, "");
    EXPECT_EQ(found.itemId, "655555555555");
    EXPECT_EQ(own.hits("tb.example.cn", "/h.cfg").size(), 1u);
}

TEST_F(LinkResolution, AStoppedRunAsksNothingAndCachesNothing)
{
    world.run.request_stop();
    const ParsedLinks found = scan(fakes.addShortLink("st", "https://a.m.taobao.com/i655555555555.htm") +
                                   "\r\n" + fakes.addLandingPage("st", "6"));
    EXPECT_TRUE(found.stopped);
    EXPECT_EQ(resolver.resolveLink("http://dwz.cn/st"), "http://dwz.cn/st");
    EXPECT_EQ(resolver.itemIdFromLandingPage(fakes.addLandingPage("st2", "612345678901")), "");
    EXPECT_TRUE(fakes.hits().empty());
    EXPECT_TRUE(world.files(world.paths.cacheApi()).empty());
    EXPECT_TRUE(world.files(world.paths.cacheQuan()).empty());
}

TEST_F(LinkResolution, AStopDuringTheClickChainLeavesNoCacheEntry)
{
    const auto chain = fakes.addClickChain("mid", "https://item.taobao.com/item.htm?id=612312312312");
    LinkHttp stopping = fakes.network();
    stopping.send = [this, send = stopping.send](const HttpRequest& request) {
        world.run.request_stop(); // the user stops the run while hop 1 is under way
        return send(request);
    };
    LinkResolver resolverStopped = world.resolver(stopping);
    EXPECT_EQ(resolverStopped.resolveLink(chain.link), chain.link);
    EXPECT_TRUE(fakes.hits("s.click.taobao.com", "/t").empty()) << "no hop after the stop";
    EXPECT_TRUE(world.files(world.paths.cacheApi()).empty());
}

} // namespace
