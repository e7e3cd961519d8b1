#include "compose/ChannelTextFilter.h"
#include "compose/ImageMarkup.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimRuntime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A composed message as the send engine hands it over: picture, text with a token line and the
// copy hint, suffix.
const std::string kMessage = "{img/root/cache/images/a.jpgimg}\r\n"
                             "【商品】连衣裙\r\n"
                             "【淘口令】￥AbC￥\r\n"
                             "〖复制这条信息,打开[手/机/Tao/Bao]即可抢购。〗\r\n"
                             "底部";

class ChannelTextFilterTest : public testing::Test {
protected:
    SimRuntime runtime;
    SimClipboard clipboard;
    MessageComposer composer{clipboard, runtime.clock(), runtime.random()};
    ChannelTextFilter filter{composer};

    // Every option of these filters off.
    static Settings plain()
    {
        Settings s;
        s.选择框_Q群不发淘口令 = false;
        s.选择框_微信随机表情 = false;
        s.选择框_微信不发淘口令 = false;
        s.选择框_微信开启表情淘口令 = false;
        s.选择框_手淘随机表情 = false;
        s.选择框_手淘不发淘口令 = false;
        return s;
    }
};

TEST_F(ChannelTextFilterTest, QqDropsTokenLinesOnlyWhenAsked)
{
    Settings s = plain();
    EXPECT_EQ(filter.qqText(s, kMessage), kMessage);
    s.选择框_Q群不发淘口令 = true;
    EXPECT_EQ(filter.qqText(s, kMessage), "{img/root/cache/images/a.jpgimg}\r\n【商品】连衣裙\r\n底部");
}

TEST_F(ChannelTextFilterTest, WeChatEmojiSparesThePictureThenTheTextLosesTheMarkers)
{
    Settings s = plain();
    s.选择框_微信随机表情 = true;
    s.选择框_微信不发淘口令 = true;
    for (const int draw : {1, 2, 3, 4}) {
        runtime.simRandom().push(draw);
    }
    const std::string message = filter.weChatMessage(s, kMessage);
    EXPECT_EQ(message, "{img/root/cache/images/a.jpgimg}\r\n"
                       "[微笑]【商品】连衣裙\r\n"
                       "[色]【淘口令】￥AbC￥\r\n"
                       "[得意]〖复制这条信息,打开[手/机/Tao/Bao]即可抢购。〗\r\n"
                       "[害羞]底部");
    // The channel pastes the picture and leaves a blank in its place.
    EXPECT_EQ(ImageMarkup::paths(message), std::vector<std::string>{"/root/cache/images/a.jpg"});
    EXPECT_EQ(filter.weChatText(s, ImageMarkup::replace(message, " ")), "[微笑]【商品】连衣裙\r\n[害羞]底部");
}

TEST_F(ChannelTextFilterTest, WeChatTextKeepsTokensUnlessAsked)
{
    const Settings s = plain();
    EXPECT_EQ(filter.weChatMessage(s, kMessage), kMessage);
    // A picture the channel replaced by a blank leaves a blank line, which goes.
    EXPECT_EQ(filter.weChatText(s, " \r\n【商品】连衣裙\r\n\r\n{img 【淘口令】￥AbC￥"),
              "【商品】连衣裙\r\n 【淘口令】￥AbC￥");
}

TEST_F(ChannelTextFilterTest, WeChatCopyPicksTheClipboardForm)
{
    struct Case {
        bool emojiToken, noToken;
        std::string format;
    };
    const std::vector<Case> cases = {
        {true, false, SimClipboard::kUnicodeText},
        {true, true, SimClipboard::kText},
        {false, false, SimClipboard::kText},
    };
    for (const auto& c : cases) {
        Settings s = plain();
        s.选择框_微信开启表情淘口令 = c.emojiToken;
        s.选择框_微信不发淘口令 = c.noToken;
        EXPECT_TRUE(filter.weChatCopy(s, "【淘口令】￥AbC￥"));
        EXPECT_EQ(clipboard.formats(), std::vector<std::string>{c.format}) << c.emojiToken << c.noToken;
    }
}

TEST_F(ChannelTextFilterTest, MobileTaobaoAddsEmojiBeforeDroppingTokens)
{
    // Its defaults: both on.
    const Settings s;
    for (const int draw : {1, 2, 3, 4, 5}) {
        runtime.simRandom().push(draw);
    }
    // Token lines go even though they were prefixed; picture lines get a code too.
    EXPECT_EQ(filter.mobileTaobaoText(s, kMessage),
              "[微笑]{img/root/cache/images/a.jpgimg}\r\n[害羞]【商品】连衣裙\r\n[爱慕]底部");
    EXPECT_EQ(filter.mobileTaobaoText(plain(), kMessage), kMessage);
}

} // namespace
