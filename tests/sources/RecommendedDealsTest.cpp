#include "sources/RecommendedDeals.h"

#include "platform/sim/SimClipboard.h"
#include "settings/FileUtil.h"
#include "sources/DealSourcesWorld.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kMaker = "www.maker.example";
using Mode = RecommendedDeals::Mode;

// A payload as the helper sends it: the GBK bytes percent-encoded, handed over as text.
std::string payload(const std::string& text)
{
    return TextUtil::percentEncodeAll(TextUtil::utf8ToGbk(text));
}

struct RecommendedDealsTest : ::testing::Test, DealSourcesWorld {
    SimClipboard clipboard;
    RecommendedDeals deals{{kMaker, root.path() / "cache", pool, log, clipboard}};
    std::string picture = (root.path() / "cache" / "images" / "tj.png").string();

    void SetUp() override
    {
        // A picture that decodes: the clipboard reads it.
        FileUtil::writeFileAtomic(picture, tinyPng());
    }
    std::string deal(const std::string& mode, const std::string& text) const
    {
        return payload(std::string("http://") + kMaker + mode + "?from=helpershujudiao" + picture +
                       "=-tu-=" + text);
    }
};

TEST(RecommendedDealsParse, ReadsModePictureAndText)
{
    struct Case {
        std::string payload;
        Mode mode;
        std::string picture;
        std::string text;
    };
    const Case cases[] = {
        {payload("http://www.maker.example/dingshujudiao/p/1.png=-tu-=好物\r\n第二行"), Mode::First,
         "/p/1.png", "好物\r\n第二行"},
        {payload("www.maker.example/pushujudiao/p/1.png=-tu-=中间=-tu-=正文"), Mode::Last, "/p/1.png",
         "正文"},
        {payload("www.maker.example/fushujudiao=-tu-=只有文字"), Mode::Copy, "", "只有文字"},
        {payload("www.maker.example/dingshujudiaoshujudiao/p/2.png=-tu-=x"), Mode::First, "/p/2.png", "x"},
        {payload("www.other.example/dingshujudiao/p/1.png=-tu-=x"), Mode::None, "", ""},
        {payload("shujudiao/p/1.png=-tu-=www.maker.example/ding"), Mode::None, "", ""},
        {payload("www.maker.example/ding 没有数据"), Mode::None, "", ""},
        // Raw GBK text (not encoded) arrives already read as text.
        {"www.maker.example/pushujudiao/p/3.png=-tu-=直接的文字", Mode::Last, "/p/3.png", "直接的文字"},
    };
    for (const Case& c : cases) {
        const RecommendedDeals::Deal deal = RecommendedDeals::parse(c.payload, kMaker);
        EXPECT_EQ(deal.mode, c.mode) << c.payload;
        EXPECT_EQ(deal.picture, c.picture) << c.payload;
        EXPECT_EQ(deal.text, c.text) << c.payload;
    }
}

TEST_F(RecommendedDealsTest, DingIsTheNextEntryToPostAndPuGoesLast)
{
    pool.append("", "已发的", "人工转换", "有链文案");
    pool.append("", "等待的", "人工转换", "有链文案");
    ASSERT_TRUE(pool.takeNext());
    deals.handle(deal("/pu", "普通的"));
    deals.handle(deal("/ding", "置顶的"));
    const std::vector<PoolEntry> rows = pool.rows();
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].text, "置顶的");
    EXPECT_EQ(rows[1].images, picture);
    EXPECT_EQ(rows[1].source, "好单推荐");
    EXPECT_EQ(rows[1].kind, "有链文案");
    EXPECT_EQ(rows[3].text, "普通的");
    EXPECT_EQ(pool.takeNext()->entry.text, "置顶的");
    EXPECT_EQ(logTexts(), (std::vector<std::string>{"发送池新增一条【普通发送-好单推荐商品】！",
                                                    "发送池新增一条【置顶发送-好单推荐商品】！"}));
    EXPECT_EQ(status.label(StatusLine::Label::Pool).text, "发送池：4 条");
}

TEST_F(RecommendedDealsTest, FuPutsPictureAndTextOnTheClipboard)
{
    deals.handle(deal("/fu", "好物<特价>\r\n领券 https://x.example.com/?a=1&b=2"));
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(clipboard.html().value_or(""), "<DIV><IMG src=\"file://" + picture +
                                                 "\" ><br>好物&lt;特价&gt;<br>领券 "
                                                 "https://x.example.com/?a=1&amp;b=2</DIV>");
    EXPECT_EQ(clipboard.imagePath().value_or(""), picture);
    EXPECT_EQ(clipboard.image().value_or(""), tinyPng());
    EXPECT_EQ(clipboard.text().value_or(""), "好物<特价>\r\n领券 https://x.example.com/?a=1&b=2");
    EXPECT_EQ(logTexts(), std::vector<std::string>{"成功【复制文案-好单推荐商品】！"});
}

TEST_F(RecommendedDealsTest, APictureOutsideTheCacheIsLeftOut)
{
    const std::string outside = (root.path() / "elsewhere.png").string();
    FileUtil::writeFileAtomic(outside, "x");
    deals.handle(payload(std::string(kMaker) + "/pushujudiao" + outside + "=-tu-=文字"));
    deals.handle(payload(std::string(kMaker) + "/pushujudiao" +
                         (root.path() / "cache" / ".." / "elsewhere.png").string() + "=-tu-=文字"));
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(pool.rows()[0].images, "");
    EXPECT_EQ(pool.rows()[1].images, "");
    EXPECT_EQ(log.size(), 4u);
}

TEST_F(RecommendedDealsTest, ACopyThatCannotBeWrittenSaysSo)
{
    FileUtil::writeFileAtomic(picture, "not a picture");
    deals.handle(deal("/fu", "好物"));
    EXPECT_FALSE(clipboard.html());
    EXPECT_EQ(logTexts(), std::vector<std::string>{"复制文案失败，剪贴板无法写入【好单推荐商品】！"});
}

TEST_F(RecommendedDealsTest, APayloadWithoutModeChangesNothing)
{
    deals.handle(payload("随便什么shujudiao/p/1.png=-tu-=文字"));
    deals.handle("");
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_FALSE(clipboard.html());
    EXPECT_TRUE(logTexts().empty());
}

} // namespace
