#include "LinkWorld.h"

#include "affiliate/LinkCache.h"
#include "affiliate/LinkResolver.h"
#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

// A network that must not be used: every call is counted and fails.
struct NoNetwork {
    int calls = 0;
    LinkHttp http()
    {
        const auto fail = [this] {
            ++calls;
            HttpResponse response;
            response.error = HttpError::ConnectionFailed;
            return response;
        };
        return {[fail](const HttpRequest&) { return fail(); },
                [fail](std::string_view, std::string_view, int, std::stop_token) { return fail(); }};
    }
};

struct ScanCase {
    const char* name;
    std::string text;
    std::string itemId;
    std::string activityId;
};

TEST(LinkScan, LinksTakenAsTheyStandGiveTheirIdsWithoutAsking)
{
    const std::vector<ScanCase> cases{
        {"item then coupon",
         "【商品】纯棉T恤\r\nhttps://item.taobao.com/item.htm?id=560123456789\r\n【领券】"
         "https://shop.m.taobao.com/shop/coupon.htm?seller_id=1&activityId=abc123",
         "560123456789", "abc123"},
        {"second item wins",
         "https://item.taobao.com/item.htm?id=560123456789\r\nhttps://detail.tmall.com/"
         "item.htm?id=570123456789",
         "570123456789", ""},
        {"pvid after the id",
         "https://detail.tmall.com/item.htm?spm=a1z10.1-b.w5003&id=612345678901&pvid=0b2c3d4e",
         "612345678901", ""},
        {"nine digits skipped",
         "https://item.taobao.com/item.htm?id=560123456789\r\nhttps://item.taobao.com/item.htm?id=123456789",
         "560123456789", ""},
        {"id cut to 13 characters", "https://item.taobao.com/item.htm?id=560123456789x99", "560123456789",
         ""},
        {"coupon host", "https://taoquan.taobao.com/coupon/unify_apply.htm?activityId=abc123&sellerId=1", "",
         "abc123"},
        {"marketing page", "https://market.m.taobao.com/apps/coupon.html?activity_id=xyz789&seller_id=2", "",
         "xyz789"},
        {"H5 coupon page is an item page",
         "https://h5.m.taobao.com/ump/coupon/detail/index.html?activityId=abc123&sellerId=1", "", ""},
        {"Tmall Global", "https://detail.tmall.hk/hk/item.htm?id=600123456789", "600123456789", ""},
        {"group buy", "https://detail.ju.taobao.com/home.htm?id=580123456789&item_id=580123456789",
         "580123456789", ""},
        {"extra item domain", "https://detail.yao.95095.com/item.htm?id=590123456789", "590123456789", ""},
        {"tabs and amp; removed", "https://item.taobao.com/item.htm?spm=a&amp;id=\t5601amp;23456789",
         "560123456789", ""},
        {"spaces leave the activity id", "https://taoquan.taobao.com/coupon/unify_apply.htm?activityId=ab c",
         "", "abc"},
        {"a space lets a match run on",
         "https://item.taobao.com/item.htm?id=560123456789 https://x.test/?id=1", "", ""},
        {"no links", "纯棉T恤 券后9.9元", "", ""},
    };
    for (const ScanCase& c : cases) {
        LinkWorld world;
        NoNetwork network;
        const ParsedLinks found =
            world.resolver(network.http()).findProductIds(c.text, LinkResolver::kPoolPattern, "人工-");
        EXPECT_EQ(found.itemId, c.itemId) << c.name;
        EXPECT_EQ(found.activityId, c.activityId) << c.name;
        EXPECT_FALSE(found.landingPageFailed) << c.name;
        EXPECT_EQ(network.calls, 0) << c.name;
    }
}

TEST(LinkScan, LogsEachItemIdAfterTheCallersPrefix)
{
    LinkWorld world;
    NoNetwork network;
    world.resolver(network.http())
        .findProductIds("https://item.taobao.com/item.htm?id=560123456789\r\n"
                        "https://item.taobao.com/item.htm?id=123\r\n"
                        "https://detail.tmall.com/item.htm?id=570123456789",
                        LinkResolver::kManualPattern, "QQ群—");
    EXPECT_EQ(world.logTexts(),
              (std::vector<std::string>{"QQ群—商品ID：560123456789", "QQ群—商品ID：570123456789"}));
}

TEST(LinkScan, ARoleLeftEmptyMatchesNothing)
{
    LinkWorld world;
    NoNetwork network;
    ServiceConfig config;
    config.couponHost.clear();
    config.taobaoItemHost = "shop.example.test";
    const ParsedLinks found = world.resolver(network.http(), config)
                                  .findProductIds("https://shop.example.test/item.htm?id=560123456789",
                                                  LinkResolver::kPoolPattern, "");
    EXPECT_EQ(found.itemId, "560123456789");
}

TEST(LinkText, ActivityIdFromUrl)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"https://taoquan.taobao.com/coupon/unify_apply.htm?activityId=abc123&sellerId=1", "abc123"},
        {"https://a.test/?activity_id=x1&activityId=y2", "y2"},
        {"https://a.test/?activityId==z=3", "z3"},
        {"https://a.test/?sellerId=1", ""},
    };
    for (const auto& [url, id] : cases) {
        EXPECT_EQ(LinkResolver::activityIdFromUrl(url), id) << url;
    }
}

TEST(LinkText, TitleLine)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"链接：https://item.taobao.com/item.htm?id=1\r\n第二行", ""},
        {"\r\n \t\r\n【爆款】纯棉T恤 https://s.click.taobao.com/abc\r\n下一行", "【爆款】纯棉T恤 "},
        {"https://a.test/x 下单：T恤\r\nb", "T恤"},
        {"纯棉T恤：特价\r\nhttps://a.test/x", "纯棉T恤：特价"},
        {"\r\n  \r\n", ""},
    };
    for (const auto& [text, title] : cases) {
        EXPECT_EQ(LinkResolver::titleLine(text), title) << text;
    }
}

TEST(LinkText, StripLinkLines)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"【商品】T恤\r\n链接：https://item.taobao.com/x\r\n券后9.9元\r\n", "【商品】T恤\r\n券后9.9元"},
        // Lines holding "HTTP" go only up to the last line holding "http" as written.
        {"A\r\nHTTP://X.COM\r\nB\r\nhttp://y\r\nC\r\nHTTP://Z", "A\r\nB\r\nC\r\nHTTP://Z"},
        {"a\r\nhttp://x\r\n\r\nb\r\nhttp://y", "a\r\nb"},
        {"优惠券：满100减20\r\n下单:拍下", "满100减20\r\n拍下"},
    };
    for (const auto& [text, stripped] : cases) {
        EXPECT_EQ(LinkResolver::stripLinkLines(text), stripped) << text;
    }
}

TEST(LinkCacheNames, DocumentedKeysAndSafeNames)
{
    EXPECT_EQ(LinkCache::resolutionFileName("https://m.tb.cn/h.ab12cd"), "url_httpsmtbcnhabcd12.qz");
    // A landing page is known by its whole link: links alike in their tail are other pages.
    const std::string landing = "https://uland.taobao.com/coupon/edetail?activityId=a1&pid=mm_1";
    EXPECT_EQ(LinkCache::landingFileName(landing), "ID_" + TextUtil::md5Hex(landing) + ".qz");
    EXPECT_EQ(LinkCache::landingFileName("https://x.test/..\\..\\evil"),
              "ID_" + TextUtil::md5Hex("https://x.test/..\\..\\evil") + ".qz");

    // A key too long for one file name is cut and completed with the hash of the whole key.
    const std::string longLink = "https://dwz.cn/" + std::string(400, 'a');
    const std::string name = LinkCache::resolutionFileName(longLink);
    EXPECT_EQ(name.size(), LinkCache::kMaxNameBytes);
    EXPECT_TRUE(name.ends_with("_" + TextUtil::md5Hex("httpsdwzcn" + std::string(400, 'a')) + ".qz")) << name;
    EXPECT_NE(name, LinkCache::resolutionFileName(longLink + "b"));
}

TEST(LinkCacheFiles, ValuesAreKeptInGbkAndReadBack)
{
    LinkWorld world;
    const LinkCache cache(world.paths.cacheApi(), world.paths.cacheQuan());
    const std::string longLink = "https://dwz.cn/" + std::string(400, 'a');
    EXPECT_FALSE(cache.resolved(longLink));
    ASSERT_TRUE(cache.storeResolved(longLink, "https://item.taobao.com/item.htm?id=1&t=夏季"));
    EXPECT_EQ(cache.resolved(longLink), "https://item.taobao.com/item.htm?id=1&t=夏季");
    EXPECT_EQ(FileUtil::readFile(world.paths.cacheApi() / LinkCache::resolutionFileName(longLink)),
              TextUtil::utf8ToGbk("https://item.taobao.com/item.htm?id=1&t=夏季"));

    ASSERT_TRUE(cache.storeResolved("https://m.tb.cn/h.x", ""));
    EXPECT_FALSE(cache.resolved("https://m.tb.cn/h.x")) << "an empty entry counts as none";
    ASSERT_TRUE(cache.storeLandingPage("https://uland.taobao.com/x", ""));
    EXPECT_EQ(cache.landingPage("https://uland.taobao.com/x"), "");
}

} // namespace
