#include "ChannelWorld.h"

#include "channels/ClipboardMessage.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

std::vector<std::string> after(const std::vector<std::string>& trace, const std::string& event, std::size_t n)
{
    const auto it = std::find(trace.begin(), trace.end(), event);
    if (it == trace.end())
        return {};
    const auto from = it + 1;
    return {from, from + static_cast<std::ptrdiff_t>(std::min<std::size_t>(n, trace.end() - from))};
}

std::string markup(const std::string& path)
{
    return "{img" + path + "img}";
}

TEST(WeChatForegroundTest, SearchesOpensAndSendsPicturesThenText)
{
    ChannelWorld world;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A", "群B"});
    const std::string picture = world.picture("a.jpg");
    world.trace();

    ASSERT_TRUE(
        world.weChat.send(main, markup(picture) + "\r\n好物推荐\r\n下单：http://x", "群B", *world.waiter)
            .isDelivered());

    const auto sent = world.sim.desktop.delivered();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].group, "群B");
    EXPECT_EQ(sent[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(sent[1].group, "群B");
    EXPECT_EQ(sent[1].text, "好物推荐\r\n下单：http://x");
    EXPECT_TRUE(sent[1].pictures.empty());

    const std::vector<std::string> clearSearch = {"cursor", "wait 200", "fg (200,30)", "wait 200",
                                                  "keys Backspace x20"};
    std::vector<std::string> expected = {"activate"};
    for (int pass = 0; pass < 3; ++pass)
        expected.insert(expected.end(), clearSearch.begin(), clearSearch.end());
    expected.insert(expected.end(),
                    {"wait 200",       "cursor",         "wait 200",    "fg (200,30)",    "wait 200",
                     "keys Control+V", kUntilRead,       "wait 2000",   "cursor",         "wait 200",
                     "fg (150,125)",   "wait 200",       "keys Enter",  "wait 200",       "cursor",
                     "wait 200",       "fg (650,540)",   "wait 200",    "keys Control+A", "keys Delete",
                     "keys Control+V", kUntilRead,       "keys Enter",  "wait 5000",      "bg (650,540)",
                     "wait 200",       "keys Control+A", "keys Delete", "keys Control+V", kUntilRead,
                     "wait 200",       "keys Enter"});
    EXPECT_THAT(world.trace(), ElementsAreArray(expected));
}

TEST(WeChatForegroundTest, MovedLayoutDeliversNothing)
{
    ChannelWorld world;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A", "群B"});
    world.sim.desktop.shiftLayout(main, {0, 60});

    // Nothing tells the channel that its clicks missed.
    EXPECT_TRUE(world.weChat.send(main, markup(world.picture("a.jpg")) + "\r\n好物", "群B", *world.waiter)
                    .isDelivered());

    EXPECT_TRUE(world.sim.desktop.delivered().empty());
    EXPECT_EQ(world.sim.desktop.openChat(main), "");
}

TEST(WeChatForegroundTest, WaitsAfterEachPastedPictureOnlyWhenThereAreSeveral)
{
    struct Case {
        int pictures;
        std::vector<std::string> afterInputClick;
    };
    const Case cases[] = {
        {1,
         {"wait 200", "keys Control+A", "keys Delete", "keys Control+V", kUntilRead, "keys Enter",
          "wait 5000"}},
        {2,
         {"wait 200", "keys Control+A", "keys Delete", "keys Control+V", kUntilRead, "wait 200 x2",
          "keys Control+V", kUntilRead, "wait 200", "keys Enter", "wait 5000"}},
    };
    for (const Case& c : cases) {
        ChannelWorld world;
        const WindowId main = world.sim.desktop.openWeChatMain({"群A"});
        std::string message;
        std::vector<std::string> paths;
        for (int i = 0; i < c.pictures; ++i) {
            paths.push_back(world.picture(std::to_string(i) + ".jpg"));
            message += markup(paths.back()) + "\r\n";
        }
        world.trace();

        ASSERT_TRUE(world.weChat.send(main, message + "文字", "群A", *world.waiter).isDelivered());

        const auto trace = world.trace();
        EXPECT_THAT(after(trace, "fg (650,540)", c.afterInputClick.size()),
                    ElementsAreArray(c.afterInputClick))
            << c.pictures << " pictures";
        const auto sent = world.sim.desktop.delivered("群A");
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0].pictures, paths);
        EXPECT_EQ(sent[1].text, "文字");
    }
}

TEST(WeChatForegroundTest, NoTextSendsOnlyPictures)
{
    ChannelWorld world;
    world.weChatOptions.noText = true;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A", "群B"});
    const std::string picture = world.picture("a.jpg");

    ASSERT_TRUE(world.weChat.send(main, markup(picture) + "\r\n好物", "群A", *world.waiter).isDelivered());
    auto trace = world.trace();
    EXPECT_EQ(trace.back(), "keys Enter"); // no picture delay, no text step
    const auto sent = world.sim.desktop.delivered();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(sent[0].text, "");

    // Without pictures nothing is sent, yet the group is still searched and opened.
    ASSERT_TRUE(world.weChat.send(main, "只有文字", "群B", *world.waiter).isDelivered());
    EXPECT_EQ(world.sim.desktop.delivered().size(), 1u);
    EXPECT_EQ(world.sim.desktop.openChat(main), "群B");
    trace = world.trace();
    EXPECT_EQ(std::count(trace.begin(), trace.end(), "keys Backspace x20"), 3);
    EXPECT_EQ(trace.back(), "fg (650,540)");
}

TEST(WeChatForegroundTest, SearchesTheNameAsStoredWithItsBlanks)
{
    ChannelWorld world;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A"});

    // Stopped while the name sits in the search box (the group-name delay is the tenth wait).
    EXPECT_EQ(world.weChat.send(main, "好物", "  群A", *world.stoppingWaiter(10)),
              SendOutcome::stopped(false));

    EXPECT_EQ(world.sim.desktop.searchText(main), "  群A");
}

TEST(WeChatForegroundTest, StopEndsTheSendAtItsNextWait)
{
    ChannelWorld world;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A"});
    world.trace();

    EXPECT_EQ(world.weChat.send(main, "好物", "群A", *world.stoppingWaiter(2)), SendOutcome::stopped(false));
    EXPECT_THAT(world.trace(), ElementsAre("activate", "cursor", "wait 200", "fg (200,30)", "wait 200"));
}

TEST(WeChatBackgroundTest, PostsIntoTheChatWindowOnly)
{
    ChannelWorld world;
    world.weChatOptions.background = true;
    world.sim.desktop.openWeChatMain({"群A"});
    const WindowId chat = world.sim.desktop.openWeChatChat("群A");
    const std::string picture = world.picture("a.jpg");
    world.trace();

    ASSERT_TRUE(
        world.weChat.send(chat, markup(picture) + "\r\n好物推荐", "群A", *world.waiter).isDelivered());

    const auto sent = world.sim.desktop.delivered("群A");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(sent[1].text, "好物推荐");
    EXPECT_EQ(world.sim.desktop.cursor().x, 0); // the real cursor never moved
    EXPECT_THAT(world.trace(),
                ElementsAre("bg (440,480)", "wait 200", "bgkeys Control+A", "bgkeys Delete", "wait 200 x4",
                            "backgroundPaste", kUntilRead, "wait 200", "bg (590,535)", "wait 200",
                            "bg (590,535)", "wait 200", "backgroundEnter", "wait 5000", "bg (440,480)",
                            "wait 200", "bgkeys Control+A", "bgkeys Delete", "wait 200 x4", "backgroundPaste",
                            kUntilRead, "wait 200 x2", "bg (590,535)", "wait 200", "bg (590,535)", "wait 200",
                            "backgroundEnter"));
}

TEST(WeChatBackgroundTest, ForegroundInputActivatesTheChatWindowAndTypesOnlyThere)
{
    ChannelWorld world;
    world.weChatOptions.background = true;
    DesktopProfile desktop;
    desktop.wechatInput = InputMode::Foreground;
    const auto weChat = world.weChatWith(desktop);
    const WindowId chat = world.sim.desktop.openWeChatChat("群A");
    const WindowId other = world.sim.desktop.openWeChatChat("群B");
    world.trace();

    ASSERT_TRUE(weChat->send(chat, "好物推荐", "群A", *world.waiter).isDelivered());
    ASSERT_EQ(world.sim.desktop.delivered("群A").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群A")[0].text, "好物推荐");
    EXPECT_THAT(world.trace(),
                ElementsAre("activate", "fg (440,480) x2", "wait 200", "keys Control+A", "keys Delete",
                            "wait 200 x4", "keys Control+V", kUntilRead, "wait 200 x2", "fg (590,535)",
                            "wait 200", "fg (590,535)", "wait 200", "keys Enter"));

    world.sim.desktop.activate(other);
    world.sim.desktop.refuseActivation(chat);
    EXPECT_EQ(weChat->send(chat, "第二条", "群A", *world.waiter),
              SendOutcome::skipped("无法激活窗口，跳过该群"));
    EXPECT_EQ(world.sim.desktop.delivered().size(), 1u);
    EXPECT_EQ(world.sim.desktop.draft(other), "");
    EXPECT_EQ(world.logTexts().front(), "无法激活窗口，跳过该群：群A");
}

// A send that cannot go tells the engine so: the group is skipped, with the reason.
TEST(WeChatBackgroundTest, ASendThatCannotGoIsSkippedWithItsReason)
{
    struct Case {
        const char* name;
        bool picturesOnly;
        std::function<void(ChannelWorld&, WindowId)> fault;
        std::string reason;
    };
    const Case cases[] = {
        {"window closed", false,
         [](ChannelWorld& w, WindowId chat) {
             w.sim.desktop.close(chat);
             w.sim.runtime.advance(SimDesktop::kCloseMs);
         },
         "窗口已关闭"},
        {"clipboard held by another program", false,
         [](ChannelWorld& w, WindowId) { w.sim.clipboard.setLocked(true); }, "写入剪贴板失败"},
        {"pictures only, none copied", true,
         [](ChannelWorld& w, WindowId) { w.sim.clipboard.setLocked(true); }, "写入剪贴板失败"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChannelWorld world;
        world.weChatOptions.background = true;
        world.weChatOptions.noText = c.picturesOnly;
        const WindowId chat = world.sim.desktop.openWeChatChat("群A");
        const std::string picture = world.picture("a.jpg");
        c.fault(world, chat);

        EXPECT_EQ(world.weChat.send(chat, markup(picture) + "\r\n好物", "群A", *world.waiter),
                  SendOutcome::skipped(c.reason));
        EXPECT_TRUE(world.sim.desktop.delivered().empty());
    }
}

TEST(WeChatForegroundTest, ARefusedActivationTypesNothing)
{
    ChannelWorld world;
    const WindowId main = world.sim.desktop.openWeChatMain({"群A"});
    const WindowId editor = world.sim.desktop.addWindow("Editor", "文档", 400, 400);
    world.sim.desktop.activate(editor);
    world.sim.desktop.refuseActivation(main);
    world.trace();

    EXPECT_EQ(world.weChat.send(main, "好物", "群A", *world.waiter),
              SendOutcome::skipped("无法激活窗口，跳过该群"));
    EXPECT_TRUE(world.sim.desktop.delivered().empty());
    EXPECT_THAT(world.trace(), ElementsAre("activate", "wait 100 x20"));
    EXPECT_THAT(world.logTexts(), ElementsAre("无法激活窗口，跳过该群：群A"));
}

// The ways a message reaches a group: searched in the main window, or into the group's own chat
// window with background or foreground input.
struct WeChatRoute {
    const char* name;
    bool background;
    InputMode input;
};
const WeChatRoute kRoutes[] = {
    {"main window", false, InputMode::Background},
    {"chat window, background input", true, InputMode::Background},
    {"chat window, foreground input", true, InputMode::Foreground},
};

// The window a route posts into, with the group's chat open in it.
WindowId openRoute(ChannelWorld& world, const WeChatRoute& route, WeChatGroupChannel& weChat)
{
    world.weChatOptions.background = route.background;
    if (route.background)
        return world.sim.desktop.openWeChatChat("群A");
    const WindowId main = world.sim.desktop.openWeChatMain({"群A"});
    EXPECT_TRUE(weChat.send(main, "打开", "群A", *world.waiter).isDelivered());
    return main;
}

// The box is emptied before the pastes: a draft the user left there never goes out glued to the
// message.
TEST(WeChatSendTest, ADraftLeftInTheBoxIsNotSentWithTheMessage)
{
    for (const WeChatRoute& route : kRoutes) {
        SCOPED_TRACE(route.name);
        ChannelWorld world;
        DesktopProfile desktop;
        desktop.wechatInput = route.input;
        const auto weChat = world.weChatWith(desktop);
        const WindowId window = openRoute(world, route, *weChat);
        const std::string picture = world.picture("a.jpg");
        world.sim.desktop.typeDraft(window, "还没写完的话");
        const std::size_t before = world.sim.desktop.delivered().size();

        ASSERT_TRUE(weChat->send(window, markup(picture) + "\r\n好物", "群A", *world.waiter).isDelivered());
        const auto sent = world.sim.desktop.delivered();
        ASSERT_EQ(sent.size(), before + 2);
        EXPECT_EQ(sent[before].pictures, std::vector<std::string>{picture});
        EXPECT_EQ(sent[before].text, "");
        EXPECT_EQ(sent[before + 1].text, "好物");
        EXPECT_EQ(world.sim.desktop.draft(window), "");
    }
}

// A client set up to send on Ctrl+Enter takes Enter as a new line: it gets the configured key.
TEST(WeChatSendTest, SendsWithTheConfiguredKey)
{
    for (const WeChatRoute& route : kRoutes) {
        for (const SendKeys configured : {SendKeys::Enter, SendKeys::CtrlEnter}) {
            SCOPED_TRACE(std::string(route.name) +
                         (configured == SendKeys::Enter ? ", Enter" : ", Ctrl+Enter"));
            ChannelWorld world;
            world.sim.desktop.setSendKeys(SimDesktop::kWeChat, {Key::Control, Key::Enter});
            DesktopProfile desktop;
            desktop.wechatInput = route.input;
            desktop.wechatSendKeys = SendKeys::CtrlEnter;
            const auto opener = world.weChatWith(desktop);
            const WindowId window = openRoute(world, route, *opener);
            desktop.wechatSendKeys = configured;
            const auto weChat = world.weChatWith(desktop);
            const std::size_t before = world.sim.desktop.delivered().size();

            ASSERT_TRUE(weChat->send(window, "好物", "群A", *world.waiter).isDelivered());
            const auto sent = world.sim.desktop.delivered();
            // Chat windows also get the send button's clicks, which send whatever the key does;
            // a wrong key then leaves a line break behind.
            if (configured == SendKeys::CtrlEnter || route.background) {
                ASSERT_EQ(sent.size(), before + 1);
                EXPECT_EQ(sent.back().text, "好物");
            } else {
                EXPECT_EQ(sent.size(), before);
            }
            EXPECT_EQ(world.sim.desktop.draft(window).empty(), configured == SendKeys::CtrlEnter);
        }
    }
}

TEST(WeChatPictureTest, HtmlPicturesTravelWithTheText)
{
    ChannelWorld world;
    world.weChatOptions.background = true;
    DesktopProfile desktop;
    desktop.wechatPictures = PictureMode::Html;
    const auto weChat = world.weChatWith(desktop);
    const WindowId chat = world.sim.desktop.openWeChatChat("群A");
    const std::string picture = world.picture("a.png");

    ASSERT_TRUE(weChat->send(chat, markup(picture) + "\r\n好物推荐", "群A", *world.waiter).isDelivered());
    const auto sent = world.sim.desktop.delivered("群A");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(sent[0].text, "\r\n好物推荐");

    // A web-view client takes the picture offered as image/png beside the HTML.
    world.sim.desktop.setHtmlPictures(false);
    ASSERT_TRUE(weChat->send(chat, markup(picture) + "\r\n好物推荐", "群A", *world.waiter).isDelivered());
    EXPECT_EQ(world.sim.clipboard.imagePath(), picture);
    ASSERT_EQ(world.sim.desktop.delivered("群A").size(), 2u);
    EXPECT_EQ(world.sim.desktop.delivered("群A")[1].pictures, std::vector<std::string>{picture});
    EXPECT_EQ(world.sim.desktop.delivered("群A")[1].text, "好物推荐");
}

TEST(WeChatPictureTest, APictureThatCannotBeCopiedIsSkippedNotReplacedByTheOldClipboard)
{
    ChannelWorld world;
    world.weChatOptions.background = true;
    const WindowId chat = world.sim.desktop.openWeChatChat("群A");
    const std::string good = world.picture("good.png");
    const std::string broken = world.picture("broken.png");
    std::ofstream(broken, std::ios::binary) << "not a picture";
    ASSERT_TRUE(world.sim.clipboard.setImageFile(good)); // the user's own copy, a picture too

    ASSERT_TRUE(world.weChat.send(chat, markup(broken) + "\r\n好物", "群A", *world.waiter).isDelivered());
    const auto sent = world.sim.desktop.delivered("群A");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(sent[0].pictures.empty());
    EXPECT_EQ(sent[0].text, "好物");
    EXPECT_THAT(world.logTexts(), ElementsAre("写入剪贴板失败，跳过这次粘贴（图片 " + broken + "）"));
}

TEST(WeChatTextTest, FiltersRunInOrderAndPickTheClipboardForm)
{
    struct Case {
        const char* name;
        bool randomEmoji, noToken, emojiToken;
        std::vector<std::string> calls;
        std::string sent;
    };
    const std::string message = "好物\r\n\r\n￥AbCd￥\r\n  \r\n{imgimg}下单img}";
    const Case cases[] = {
        {"plain", false, false, false, {}, "好物\r\n￥AbCd￥\r\n下单"},
        {"emoji lines, then token lines out; no emoji token without the token",
         true,
         true,
         true,
         {"emoji", "strip"},
         "[微笑]好物\r\n下单"},
        {"emoji token", false, false, true, {"frameToken"}, "🔑好物\r\n￥AbCd￥\r\n下单"},
    };
    for (const Case& c : cases) {
        ChannelWorld world;
        world.weChatOptions = {.background = true,
                               .randomEmoji = c.randomEmoji,
                               .noToken = c.noToken,
                               .emojiToken = c.emojiToken};
        const WindowId chat = world.sim.desktop.openWeChatChat("群A");

        ASSERT_TRUE(world.weChat.send(chat, message, "群A", *world.waiter).isDelivered());

        EXPECT_EQ(world.filters.calls, c.calls) << c.name;
        const auto sent = world.sim.desktop.delivered("群A");
        ASSERT_EQ(sent.size(), 1u) << c.name;
        EXPECT_EQ(sent[0].text, c.sent) << c.name;
    }
}

// A clipboard whose rich copy fails, as it does where the HTML form cannot be offered.
class NoHtmlClipboard : public SimClipboard {
public:
    bool set(const ClipboardContent& content) override { return !content.html && SimClipboard::set(content); }
};

TEST(WeChatPictureTest, CopiesRichHtmlElseTheBitmap)
{
    ChannelWorld world;
    const std::string picture = world.picture("a.gif");

    EXPECT_TRUE(world.weChat.copyPicture(picture));
    EXPECT_EQ(world.sim.clipboard.html(), ClipboardMessage::pictureHtml(picture));
    EXPECT_EQ(world.sim.clipboard.imagePath(), picture);
    // Linux readers take a file URL, so what a URL cannot hold is percent-encoded.
    EXPECT_EQ(
        ClipboardMessage::pictureHtml("/p/a&b\" 图.gif"),
        "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Copy Gif Image</title>\r\n</head>\r\n\r\n<body>\r\n"
        "<img src=\"file:///p/a%26b%22%20%E5%9B%BE.gif\"  alt=\"\" id=\"img\" />\r\n</body>\r\n\r\n</html>");

    NoHtmlClipboard noHtml;
    WeChatGroupChannel fallback(world.sim.desktop, noHtml, world.sim.dialog, world.log, world.filters,
                                [] { return WeChatOptions{}; });
    EXPECT_FALSE(fallback.copyPicture(picture));
    EXPECT_EQ(noHtml.imagePath(), picture);
    EXPECT_EQ(noHtml.html(), std::nullopt);

    world.sim.clipboard.setText("kept");
    EXPECT_FALSE(world.weChat.copyPicture(picture + ".missing"));
    EXPECT_EQ(world.sim.clipboard.text(), "kept");
}

// The Linux client gives its main window and its chat windows one class; a chat's title is its
// group's name, which may hold the main window's title.
TEST(WeChatWindowsTest, TellsTheMainWindowFromAChatWindowThatNamesIt)
{
    ChannelWorld world;
    SimDesktop& desktop = world.sim.desktop;
    const WindowId main = desktop.openWeChatMain({"微信福利群"});
    const WindowId chat = desktop.openWeChatChat("微信福利群"); // topmost
    const WindowId windowsMain = desktop.addWindow("WeChatMainWndForPC", "微信 (2)", 800, 600);
    const WindowId windowsChat = desktop.addWindow("ChatWnd", "微信福利群", 600, 500);
    const std::vector<WindowInfo> windows = desktop.windows();

    const WeChatGroupChannel::Windows linux{"微信", "wechat", "WeChat"};
    const WeChatGroupChannel::Windows windowsClient{"微信", "WeChatMainWndForPC", "ChatWnd"};
    EXPECT_EQ(WeChatGroupChannel::findMainWindow(windows, linux), main);
    EXPECT_EQ(WeChatGroupChannel::findChatWindow(windows, linux, "微信福利群"), chat);
    EXPECT_EQ(WeChatGroupChannel::findChatWindow(windows, linux, "微信"), chat) << "never the main window";
    // With classes of their own, the main window's title only has to hold the text.
    EXPECT_EQ(WeChatGroupChannel::findMainWindow(windows, windowsClient), windowsMain);
    EXPECT_EQ(WeChatGroupChannel::findChatWindow(windows, windowsClient, "福利群"), windowsChat);

    desktop.close(main);
    world.sim.runtime.advance(SimDesktop::kCloseMs); // the client takes its time
    EXPECT_EQ(WeChatGroupChannel::findMainWindow(desktop.windows(), linux), std::nullopt);
    EXPECT_EQ(world.weChat.findMainWindow(), std::nullopt);
}

TEST(WeChatAddGroupsTest, BackgroundModeRefillsFromChatWindows)
{
    ChannelWorld world;
    world.weChatOptions.background = true;
    GroupList& list = world.lists.weChat();
    list.append("老群");
    SimDesktop& desktop = world.sim.desktop;
    desktop.openWeChatMain({"群A"});
    desktop.openWeChatChat("群B", 300, 200); // no size test here
    const WindowId a = desktop.openWeChatChat("群A");

    world.sim.dialog.setNextAnswer(MessageDialog::kCancel);
    EXPECT_EQ(world.weChat.addGroups(list, [] { return std::optional<std::string>(); }), std::nullopt);
    EXPECT_EQ(list.at(0)->name, "老群");

    EXPECT_EQ(world.weChat.addGroups(list, [] { return std::optional<std::string>(); }), 2u);
    const auto rows = list.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].name, "群A");
    EXPECT_EQ(rows[1].sequence, "2");
    EXPECT_EQ(rows[1].name, "群B");
    EXPECT_EQ(desktop.window(a)->frame.x, 0);
    EXPECT_EQ(world.sim.dialog.questions().back().text, "将会清空微信群列表，是否确继续？");
    EXPECT_EQ(world.sim.dialog.questions().back().title, "提示：");
    EXPECT_TRUE(world.logTexts().empty());
}

TEST(WeChatAddGroupsTest, TypedNamesAreAppendedAsTyped)
{
    ChannelWorld world;
    GroupList& list = world.lists.weChat();
    list.append("老群");

    EXPECT_EQ(world.weChat.addGroups(list, [] { return std::optional<std::string>("群A\r\n\r\n  群B"); }),
              2u);
    EXPECT_EQ(world.weChat.addGroups(list, [] { return std::optional<std::string>("群C\n群D"); }), 2u);
    EXPECT_EQ(world.weChat.addGroups(list, [] { return std::optional<std::string>(); }), std::nullopt);

    std::vector<std::string> names;
    for (const GroupEntry& e : list.rows())
        names.push_back(e.sequence + ":" + e.name);
    EXPECT_THAT(names, ElementsAre("1:老群", "2:群A", "3:  群B", "4:群C", "5:群D"));
    EXPECT_THAT(world.logTexts(),
                ElementsAre("添加微信群完成，添加群数：2 个！", "添加微信群完成，添加群数：3 个！"));
    EXPECT_TRUE(world.sim.dialog.questions().empty());
}

} // namespace
