#include "compose/MessageComposer.h"
#include "compose/EmojiLists.h"
#include "compose/MessageTemplates.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimRuntime.h"
#include "settings/Settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// 3 March 2018, 09:05:00.
const LocalDateTime kRenderTime{2018, 3, 3, 9, 5, 0};

class ComposerTest : public testing::Test {
protected:
    SimRuntime runtime{kRenderTime};
    SimClipboard clipboard;
    MessageComposer composer{clipboard, runtime.clock(), runtime.random()};

    void draws(const std::vector<int>& values)
    {
        for (const int value : values) {
            runtime.simRandom().push(value);
        }
    }
};

TemplateValues sampleValues()
{
    TemplateValues v;
    v.itemTitle = "T";
    v.listPrice = "39";
    v.currentPrice = "29.9";
    v.couponAmount = "10";
    v.taobaoToken = "￥AbC￥";
    v.purchaseLink = "https://s.click.taobao.com/x";
    v.recommendation = "R";
    return v;
}

TEST_F(ComposerTest, EachKindFillsItsOwnPlaceholders)
{
    struct Case {
        std::string templateText;
        bool withCoupon;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"#宝贝标题#|#商品原价#|#折扣价格#|#淘口令#|#下单连接#|#推荐语句#|#时间#", false,
         "T|39|29.9|￥AbC￥|https://s.click.taobao.com/x|R|2018年3月3日9时5分"},
        // With a coupon the "original" price is the current one.
        {"#宝贝标题#|#商品原价#|#券后价格#|#淘口令#|#下单连接#|#优惠券价格#|#推荐语句#|#时间#", true,
         "T|29.9|19.9|￥AbC￥|https://s.click.taobao.com/x|10|R|2018年3月3日9时5分"},
        // What the kind does not fill stays as typed.
        {"#折扣价格#/#时间#", true, "#折扣价格#/2018年3月3日9时5分"},
        {"#券后价格#/#优惠券价格#/#商品原价#", false, "#券后价格#/#优惠券价格#/39"},
        // Every occurrence, case-sensitive placeholders only.
        {"#淘口令##淘口令# #宝贝标题", false, "￥AbC￥￥AbC￥ #宝贝标题"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(composer.renderTemplate(c.templateText, c.withCoupon, sampleValues()), c.expected)
            << c.templateText;
    }
}

TEST_F(ComposerTest, ValuesAreNeverExpandedAgain)
{
    TemplateValues v = sampleValues();
    v.titleLine = "买#淘口令#送#时间#";
    v.recommendation = "#下单连接#";
    EXPECT_EQ(composer.renderTemplate("#宝贝标题#\r\n#推荐语句#\r\n#淘口令#", false, v),
              "买#淘口令#送#时间#\r\n#下单连接#\r\n￥AbC￥");
    // A value must not complete a placeholder with the template text that follows it.
    v.titleLine = "#";
    EXPECT_EQ(composer.renderTemplate("#宝贝标题#淘口令#", false, v), "#淘口令#");
    // An empty value leaves nothing behind.
    v.taobaoToken.clear();
    EXPECT_EQ(composer.renderTemplate("【淘口令】#淘口令#", true, v), "【淘口令】");
}

TEST_F(ComposerTest, TitleRule)
{
    struct Case {
        std::string titleLine;
        bool cutTitle;
        int keepTitle;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"", false, 3, "ab中文cd"},
        {"", true, 3, "ab中"},
        {"", true, 0, ""},
        {"", true, Settings::toNumber("十五"), ""},
        // The deal's own title line wins, uncut.
        {"自己的标题很长很长", true, 3, "自己的标题很长很长"},
    };
    for (const auto& c : cases) {
        TemplateValues v = sampleValues();
        v.itemTitle = "ab中文cd";
        v.titleLine = c.titleLine;
        v.cutTitle = c.cutTitle;
        v.keepTitle = c.keepTitle;
        EXPECT_EQ(composer.renderTemplate("#宝贝标题#", false, v), c.expected) << c.titleLine << c.keepTitle;
    }
}

TEST(MessageComposerCutTitle, CutsWholeCharactersAndDropsControlBytes)
{
    struct Case {
        std::string title;
        int n;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"ab中文cd", 3, "ab中"},
        {"a\r\nb中", 2, "ab"},
        {"\t中\x7f文字", 2, "中文"},
        // Emoji have no GBK form but are one character of the file form: kept whole.
        {"🎁限时a秒杀", 2, "🎁限"},
        {"特价😀😀ok", 4, "特价😀😀"},
        {"ab", 5, "ab"},
        {"ab", -1, ""},
        {"", 3, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageComposer::cutTitle(c.title, c.n), c.expected) << c.title << " " << c.n;
    }
}

TEST(MessageComposerNumbers, PriceAfterCouponInShortestForm)
{
    struct Case {
        std::string current, coupon, expected;
    };
    const std::vector<Case> cases = {
        {"29.9", "10", "19.9"}, {"30", "10", "20"},       {"19.90", "10.00", "9.9"},
        {"99.999", "0", "100"}, {"0.1", "0.3", "-0.2"},   {"", "", "0"},
        {"10", "10", "0"},      {"12.5元", " 2", "10.5"}, {"abc", "1", "-1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageComposer::priceAfterCoupon(c.current, c.coupon), c.expected)
            << c.current << " - " << c.coupon;
    }
}

TEST(MessageComposerTime, ShortensTheTimeOfDay)
{
    struct Case {
        LocalDateTime time;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {{2018, 3, 3, 9, 5, 0}, "2018年3月3日9时5分"},
        {{2018, 3, 3, 9, 0, 0}, "2018年3月3日9时"},
        {{2018, 3, 3, 9, 5, 7}, "2018年3月3日9时5分7秒"},
        {{2018, 3, 3, 9, 0, 7}, "2018年3月3日9时0分7秒"},
        {{2018, 12, 31, 0, 0, 0}, "2018年12月31日"},
        {{2018, 12, 31, 0, 0, 1}, "2018年12月31日0时0分1秒"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageComposer::timeText(c.time), c.expected);
    }
}

TEST_F(ComposerTest, PlainMessageKeepsTheDealWithoutItsTokenLines)
{
    const std::string deal = "夏季连衣裙\r\n淘口令：￥old￥\r\n复制这条信息打开手淘\r\n好看又便宜";
    EXPECT_EQ(composer.composePlain(deal, false, "L", "￥tok￥"),
              "夏季连衣裙\r\n好看又便宜\r\n抢购地址：L\r\n复制这条信息￥tok￥,打开[手/机/Tao/Bao]即可下单。");
    EXPECT_EQ(
        composer.composePlain(deal, true, "L", "￥tok￥"),
        "夏季连衣裙\r\n好看又便宜\r\n领券下单：L\r\n复制这条信息￥tok￥,打开[手/机/Tao/Bao]即可领券并下单。");
}

TEST(MessageComposerRecommendation, PicksTheLongestRemainingLine)
{
    struct Case {
        std::string dealText, expected;
    };
    const std::vector<Case> cases = {
        {"夏季连衣裙\r\nhttps://s.click.taobao.com/abc", ""},
        {"标题\r\n{img/a.jpgimg}\r\n原价99元\r\n领券10元\r\n这款面膜补水保湿效果很好\r\nhttps://s.click/"
         "x\r\n短句",
         "这款面膜补水保湿效果很好"},
        // The first non-blank line is the title, even after blank ones.
        {"\r\n   \r\n标题\r\n推荐", "推荐"},
        // Measured in GBK bytes: 9 ASCII bytes beat 4 Chinese characters (8 bytes, 12 in UTF-8).
        {"标题\r\n中文中文\r\nabcdefghi", "abcdefghi"},
        {"标题\r\n甲乙\r\n丙丁", "甲乙"},
        // Link lines go in any letter case while a lower-case "http" is left.
        {"标题\r\nHTTP://A.COM 很长很长很长的一行\r\nhttp://b\r\n短", "短"},
        // Coupon lines with a count go; a coupon word alone stays.
        {"标题\r\n领券立减5元更优惠哦\r\n满99可用好券多多\r\n说明", "说明"},
        {"标题\r\n优惠券\r\n说明", "优惠券"},
        {"标题\r\n好物{IMG/p.jpgimg}推荐一下", "好物推荐一下"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageComposer::recommendationText(c.dealText), c.expected) << c.dealText;
    }
}

TEST(MessageComposerTokenLines, RemovesEveryTokenLineAndTheFirstCopyHint)
{
    struct Case {
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {"标题\r\n口令1：￥a￥\r\n口令2：￥b￥\r\n复制这条信息\r\n复制这条也留下\r\n尾",
         "标题\r\n复制这条也留下\r\n尾"},
        {"《abc《\r\n标题\r\n备用《x《", "标题"},
        {"标题\r\n\r\n\r\n正文\r\n", "标题\r\n正文"},
        {"￥只有一行￥", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MessageComposer::stripTokenLines(c.text), c.expected) << c.text;
    }
}

TEST_F(ComposerTest, LineEmojiSkipsPictureLinesOnlyWhenAsked)
{
    const std::string text = "{img/a.jpgimg}\r\n\r\n文字";
    draws({1, 2});
    EXPECT_EQ(composer.addLineEmoji(text, EmojiLists::kWeChat, true), "{img/a.jpgimg}\r\n[微笑]\r\n[色]文字");
    draws({46, 1, 2});
    EXPECT_EQ(composer.addLineEmoji(text, EmojiLists::kMobileTaobao, false),
              "[礼物]{img/a.jpgimg}\r\n[微笑]\r\n[害羞]文字");
    for (const auto& draw : runtime.simRandom().draws()) {
        EXPECT_EQ(draw.low, 1);
    }
    EXPECT_EQ(runtime.simRandom().draws()[0].high, 53);
    EXPECT_EQ(runtime.simRandom().draws()[2].high, 46);
}

TEST_F(ComposerTest, LineEmojiFromAListWithoutCodesAddsNothing)
{
    const std::vector<std::string_view> none = {"", ""};
    EXPECT_EQ(composer.addLineEmoji("a\r\nb", none, false), "a\r\nb");
    EXPECT_TRUE(runtime.simRandom().draws().empty());
}

TEST_F(ComposerTest, EmojiTokenFramesTheToken)
{
    struct Case {
        std::string text;
        std::string unicode; // framed with the first and the third token emoji
    };
    const std::vector<Case> cases = {
        {"买它￥AbCd123￥打开手淘", "买它💰AbCd123✔打开手淘"},
        {"买它《AbC《打开", "买它💰AbC✔打开"},
        // An empty yen pair falls back to the book marks.
        {"￥￥口令《XY《", "口令💰XY✔"},
        // The text after a second occurrence of the code is kept, not cut away.
        {"【淘口令】￥AB￥\r\n复制这条信息AB打开", "【淘口令】💰AB✔\r\n复制这条信息AB打开"},
    };
    for (const auto& c : cases) {
        draws({1, 3});
        EXPECT_TRUE(composer.emojiToken(c.text));
        EXPECT_EQ(clipboard.formats(), std::vector<std::string>{SimClipboard::kUnicodeText}) << c.text;
        EXPECT_EQ(clipboard.text(), c.unicode) << c.text;
    }
}

TEST_F(ComposerTest, EmojiTokenWithoutATokenCopiesPlainText)
{
    for (const std::string text : {"只有一个￥符号", "没有口令", "《X"}) {
        EXPECT_TRUE(composer.emojiToken(text));
        EXPECT_EQ(clipboard.formats(), std::vector<std::string>{SimClipboard::kText});
        EXPECT_EQ(clipboard.text(), text);
    }
    EXPECT_TRUE(runtime.simRandom().draws().empty());
}

TEST_F(ComposerTest, ClipboardFailuresAreReported)
{
    clipboard.setLocked(true);
    EXPECT_FALSE(composer.copyPlainText("x"));
    EXPECT_FALSE(composer.emojiToken("￥A￥"));
    EXPECT_FALSE(composer.emojiToken("no token"));
}

TEST_F(ComposerTest, BottomTextDrawsOneAlternative)
{
    const std::string option = "A【分割】【分割】B";
    const std::vector<std::string> expected = {"A", "", "B"};
    for (int draw = 1; draw <= 3; ++draw) {
        runtime.simRandom().push(draw);
        EXPECT_EQ(composer.bottomText(option), expected[draw - 1]) << draw;
        EXPECT_EQ(runtime.simRandom().draws().back().high, 3);
    }
    const std::size_t drawsSoFar = runtime.simRandom().draws().size();
    EXPECT_EQ(composer.bottomText("  \r\n \t"), "");
    EXPECT_EQ(composer.bottomText("\r\n关注我们\r\n\r\n每天上新\r\n"), "关注我们\r\n每天上新");
    EXPECT_EQ(runtime.simRandom().draws().size(), drawsSoFar);
}

TEST_F(ComposerTest, PostedMessageAndItsSuffix)
{
    struct Case {
        std::string bottom, tail, activity, markup, text, expected;
    };
    const std::vector<Case> cases = {
        {"底部", "", "", "", "文案", "文案\r\n底部"},
        {"底部", "群尾巴 ", "", "{img/a.jpgimg}", "文案", "{img/a.jpgimg}\r\n文案\r\n群尾巴 "},
        {"", "  ", "\r\n活动链接", "", "文案", "文案\r\n活动链接"},
        {"【分割】", "", "", "{img/a.jpgimg}\r\n{img/b.jpgimg}", "文案",
         "{img/a.jpgimg}\r\n{img/b.jpgimg}\r\n文案"},
    };
    for (const auto& c : cases) {
        const std::string suffix = composer.messageSuffix(c.bottom, c.tail, c.activity);
        EXPECT_EQ(MessageComposer::postedMessage(c.markup, c.text, suffix), c.expected) << c.bottom << c.tail;
    }
}

TEST_F(ComposerTest, DefaultWeChatTemplatesRenderAFullMessage)
{
    TemplateValues v = sampleValues();
    v.titleLine = "夏季连衣裙";
    EXPECT_EQ(composer.renderTemplate(MessageTemplates::defaultTemplate(true), true, v),
              "【商品】夏季连衣裙\r\n"
              "【原价】29.9元！\r\n"
              "【券后】领取10元优惠券，后只要19.9元包邮秒杀！\r\n"
              "【淘口令】￥AbC￥\r\n"
              "【抢券下单】https://s.click.taobao.com/x\r\n"
              "【推荐】R\r\n"
              "【时间】2018年3月3日9时5分\r\n"
              "〖复制这条信息,打开[手/机/Tao/Bao]即可领券并下单。〗");
    EXPECT_EQ(composer.renderTemplate(MessageTemplates::defaultTemplate(false), false, v),
              "【商品】夏季连衣裙\r\n"
              "【原价】39元！\r\n"
              "【现价】29.9元包邮秒杀！\r\n"
              "【淘口令】￥AbC￥\r\n"
              "【抢购下单】https://s.click.taobao.com/x\r\n"
              "【推荐】R\r\n"
              "【时间】2018年3月3日9时5分\r\n"
              "〖复制这条信息,打开[手/机/Tao/Bao]即可抢购。〗");
}

TEST(MessageTemplates, ChannelsUseTheirOwnTemplates)
{
    Settings s;
    s.编辑框_无券文案QQ = "qq0";
    s.编辑框_有券文案QQ = "qq1";
    s.编辑框_无券文案微信 = "wx0";
    s.编辑框_有券文案微信 = "wx1";
    s.编辑框_无券文案手淘 = "st0";
    s.编辑框_有券文案手淘 = "st1";
    struct Case {
        std::string channel;
        bool withCoupon;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"QQ群", false, "qq0"},  {"QQ群", true, "qq1"},    {"微信群", false, "wx0"},
        {"微信群", true, "wx1"}, {"手淘群", false, "st0"}, {"手淘群", true, "st1"},
    };
    for (const auto& c : cases) {
        const std::string* found = MessageTemplates::templateFor(s, c.channel, c.withCoupon);
        ASSERT_NE(found, nullptr) << c.channel;
        EXPECT_EQ(*found, c.expected);
    }
    EXPECT_EQ(MessageTemplates::templateFor(s, "微博", true), nullptr);
}

} // namespace
