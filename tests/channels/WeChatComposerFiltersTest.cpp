#include "channels/WeChatComposerFilters.h"
#include "ChannelWorld.h"
#include "compose/EmojiLists.h"
#include "compose/MessageComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

namespace {

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> result;
    std::size_t from = 0;
    while (true) {
        const std::size_t end = text.find("\r\n", from);
        result.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos)
            return result;
        from = end + 2;
    }
}

bool startsWithWeChatEmoji(const std::string& line)
{
    return std::any_of(EmojiLists::kWeChat.begin(), EmojiLists::kWeChat.end(),
                       [&](std::string_view code) { return line.starts_with(code); });
}

// The WeChat channel with the composer's filters, posting one message with a picture, a token
// line and a link into a background chat window.
TEST(WeChatComposerFiltersTest, OptionsReachTheSentText)
{
    struct Case {
        const char* name;
        WeChatOptions options;
        std::function<void(const std::string& sent)> check;
    };
    const auto options = [](bool randomEmoji, bool noToken, bool emojiToken) {
        WeChatOptions o;
        o.background = true;
        o.randomEmoji = randomEmoji;
        o.noToken = noToken;
        o.emojiToken = emojiToken;
        return o;
    };
    const Case cases[] = {
        {"random emoji on every text line", options(true, false, false),
         [](const std::string& sent) {
             const auto sentLines = lines(sent);
             ASSERT_EQ(sentLines.size(), 3u) << sent;
             for (const std::string& line : sentLines)
                 EXPECT_TRUE(startsWithWeChatEmoji(line)) << line;
             EXPECT_TRUE(sentLines[0].ends_with("]好物推荐")) << sent;
         }},
        {"token lines removed", options(false, true, true),
         [](const std::string& sent) { EXPECT_EQ(sent, "好物推荐\r\n下单：http://x"); }},
        {"token framed by token emoji", options(false, false, true),
         [](const std::string& sent) {
             EXPECT_EQ(sent.find("￥"), std::string::npos) << sent;
             const bool framed = std::any_of(
                 EmojiLists::kToken.begin(), EmojiLists::kToken.end(), [&](std::string_view before) {
                     return sent.find(std::string(before) + "AbCd1234") != std::string::npos;
                 });
             EXPECT_TRUE(framed) << sent;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelWorld world;
        MessageComposer composer(world.sim.clipboard, world.sim.runtime.clock(), world.sim.runtime.random());
        WeChatComposerFilters filters(composer);
        WeChatGroupChannel channel(world.sim.desktop, world.sim.clipboard, world.sim.dialog, world.log,
                                   filters, [&] { return c.options; });
        world.sim.desktop.openWeChatMain({"群A"});
        const WindowId chat = world.sim.desktop.openWeChatChat("群A");
        const std::string picture = world.picture("a.jpg");

        ASSERT_TRUE(channel
                        .send(chat,
                              "{img" + picture + "img}\r\n好物推荐\r\n复制这条￥AbCd1234￥\r\n下单：http://x",
                              "群A", *world.waiter)
                        .isDelivered());

        const auto sent = world.sim.desktop.delivered("群A");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].pictures, std::vector<std::string>{picture});
        c.check(sent[1].text);
    }
}

} // namespace
