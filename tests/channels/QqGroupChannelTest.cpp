#include "ChannelWorld.h"

#include "text/TextUtil.h"

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using ::testing::ElementsAre;

namespace {

const std::string kHead = "<QQRichEditFormat><Info version=\"1001\"></Info>";
const std::string kTail = "</QQRichEditFormat>";

std::string textElement(const std::string& text)
{
    return "<EditElement type=\"0\"><![CDATA[" + text + "]]></EditElement>";
}

std::string pictureElement(const std::string& path)
{
    return "<EditElement type=\"1\" filepath=\"" + path + "\" shortcut=\"\"></EditElement>";
}

TEST(QqRichEditTest, BuildsTheClientsLayout)
{
    struct Case {
        const char* name;
        std::string message;
        std::string expected;
    };
    const Case cases[] = {
        {"no markup: one text element with everything, nothing escaped", "买<b>\r\n]]>第二行",
         kHead + textElement("买<b>\r\n]]>第二行") + kTail},
        {"ends with markup: a final empty text element", "文字\r\n{img/p/a.jpgimg}",
         kHead + textElement("文字\r\n") + pictureElement("/p/a.jpg") + textElement("") + kTail},
        {"two markups in a row: no text element between them", "{img/p/a.jpgimg}{img/p/b.jpgimg}\r\n文",
         kHead + pictureElement("/p/a.jpg") + pictureElement("/p/b.jpg") + textElement("\r\n文") + kTail},
        {"picture lines then text", "{img/p/a.jpgimg}\r\n{IMG /p/b.jpg Img}\r\n第一行\r\n第二行",
         kHead + pictureElement("/p/a.jpg") + textElement("\r\n") + pictureElement("/p/b.jpg") +
             textElement("\r\n第一行\r\n第二行") + kTail},
        {"a markup without a path stays text", "{imgimg}文", kHead + textElement("{imgimg}文") + kTail},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QqGroupChannel::richEditText(c.message), c.expected) << c.name;
}

TEST(QqClipboardTest, OffersTheStandardTargetsBesideTheRichEditFormat)
{
    ChannelWorld world;
    world.sim.clipboard.setText("old");
    ASSERT_TRUE(world.qq.putOnClipboard("{img/p/a b.jpgimg}\r\n你好 <3 & \"更多\""));

    EXPECT_THAT(world.sim.clipboard.formats(),
                ElementsAre(Clipboard::kQqRichEditFormat, SimClipboard::kHtml, SimClipboard::kText));
    EXPECT_EQ(world.sim.clipboard.text(), "你好 <3 & \"更多\"");
    EXPECT_EQ(world.sim.clipboard.html(), "<html><body><img src=\"file:///p/a%20b.jpg\"><br>你好 &lt;3 &amp; "
                                          "&quot;更多&quot;</body></html>");
    const std::string expected = TextUtil::utf8ToGbk(kHead + pictureElement("/p/a b.jpg") +
                                                     textElement("\r\n你好 <3 & \"更多\"") + kTail);
    EXPECT_EQ(world.sim.clipboard.custom(Clipboard::kQqRichEditFormat), expected + std::string(1, '\0'));
}

TEST(QqGroupWindowTest, FindsTheGroupsWindowByTitle)
{
    ChannelWorld world;
    SimDesktop& desktop = world.sim.desktop;
    const WindowId group1 = desktop.openQqChat("群1");
    const WindowId group11 = desktop.openQqChat("群11"); // opened later, so it comes first
    const WindowId shop = desktop.openQqChat("Shop Deals 3群");
    const WindowId other = desktop.addWindow("QQEx", "Night 夜猫群", 500, 500);
    desktop.addWindow("Notepad", "夜猫子", 500, 500);

    struct Case {
        const char* name;
        const char* windowClass;
        std::optional<WindowId> expected;
    };
    const Case cases[] = {
        {"群1", "QQ", group1},           {"群11", "QQ", group11},
        {"群1", "qq", group1}, // either part of the class, any letter case
        {"shop deals", "QQ", shop},      {"Deals 3", "QQ", shop},
        {"夜猫", "QQ", other},         // only a class that contains the name's class
        {"night", "QQ", std::nullopt}, // that walk compares the title's case exactly
        {"夜猫子", "QQ", std::nullopt},  {"群2", "QQ", std::nullopt},
        {"", "QQ", std::nullopt},        {"群1", "", std::nullopt}, // an empty class names no window
        {"群1", "wechat", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QqGroupChannel::findGroupWindow(desktop, c.name, c.windowClass), c.expected)
            << c.name << " " << c.windowClass;
}

TEST(QqSendTest, PastesEachPictureThenTheTextWithTheDocumentedWaits)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    const std::string a = world.picture("a.png");
    const std::string b = world.picture("b.png");
    world.trace();

    ASSERT_TRUE(world.qq.putOnClipboard("{img" + a + "img}\r\n{img" + b + "img}\r\n好物推荐"));
    ASSERT_EQ(world.qq.pasteAndSend(window, *world.waiter), SendOutcome::delivered());

    const auto sent = world.sim.desktop.delivered("群1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pictures, (std::vector<std::string>{a, b}));
    EXPECT_EQ(sent[0].text, "好物推荐");
    EXPECT_THAT(world.trace(),
                ElementsAre("wait 200", "bg (300,440)", "wait 200", "bgkeys Control+A", "bgkeys Delete",
                            "pasteAndClear", kUntilRead, "wait 200", "pasteAndClear", kUntilRead, "wait 200",
                            "pasteAndClear", kUntilRead, "wait 200", "backgroundEnter", "wait 500"));
}

// The box is emptied before the paste: a draft the user left there, or a message a stopped run
// left half entered, never goes out glued to the message.
TEST(QqSendTest, ADraftLeftInTheBoxIsNotSentWithTheMessage)
{
    for (const InputMode mode : {InputMode::Background, InputMode::Foreground}) {
        SCOPED_TRACE(mode == InputMode::Background ? "background" : "foreground");
        ChannelWorld world;
        DesktopProfile desktop;
        desktop.qqInput = mode;
        const auto qq = world.qqWith(desktop);
        const WindowId window = world.sim.desktop.openQqChat("群1");
        const std::string a = world.picture("a.png");
        world.sim.desktop.typeDraft(window, "还没写完的话");

        ASSERT_TRUE(qq->putOnClipboard("{img" + a + "img}\r\n好物"));
        ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());
        const auto sent = world.sim.desktop.delivered("群1");
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].pictures, std::vector<std::string>{a});
        EXPECT_EQ(sent[0].text, "好物");
        EXPECT_EQ(world.sim.desktop.draft(window), "");
    }
}

// A client set up to send on Ctrl+Enter takes Enter as a new line, and the other way round.
TEST(QqSendTest, SendsWithTheConfiguredKey)
{
    struct Case {
        InputMode mode;
        SendKeys configured;
        std::vector<Key> clientSends;
        bool delivered;
    };
    const std::vector<Key> enter{Key::Enter};
    const std::vector<Key> ctrlEnter{Key::Control, Key::Enter};
    for (const Case& c : std::vector<Case>{
             {InputMode::Background, SendKeys::Enter, enter, true},
             {InputMode::Background, SendKeys::CtrlEnter, ctrlEnter, true},
             {InputMode::Background, SendKeys::Enter, ctrlEnter, false},
             {InputMode::Background, SendKeys::CtrlEnter, enter, false},
             {InputMode::Foreground, SendKeys::CtrlEnter, ctrlEnter, true},
             {InputMode::Foreground, SendKeys::Enter, ctrlEnter, false},
         }) {
        SCOPED_TRACE(std::string(c.mode == InputMode::Background ? "background" : "foreground") +
                     (c.configured == SendKeys::Enter ? ", Enter" : ", Ctrl+Enter") +
                     " configured, client sends on " + (c.clientSends.size() == 1 ? "Enter" : "Ctrl+Enter"));
        ChannelWorld world;
        world.sim.desktop.setSendKeys(SimDesktop::kQq, c.clientSends);
        DesktopProfile desktop;
        desktop.qqInput = c.mode;
        desktop.qqSendKeys = c.configured;
        const auto qq = world.qqWith(desktop);
        const WindowId window = world.sim.desktop.openQqChat("群1");

        ASSERT_TRUE(qq->putOnClipboard("好物"));
        ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());
        const auto sent = world.sim.desktop.delivered("群1");
        if (c.delivered) {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_EQ(sent[0].text, "好物");
        } else {
            EXPECT_TRUE(sent.empty());
        }
    }
}

TEST(QqSendTest, HtmlPicturesTravelInOnePaste)
{
    ChannelWorld world;
    DesktopProfile desktop;
    desktop.qqPictures = PictureMode::Html;
    const auto qq = world.qqWith(desktop);
    const WindowId window = world.sim.desktop.openQqChat("群1");
    const std::string a = world.picture("a.png");
    world.trace();

    const std::string b = world.picture("b.png");
    world.trace();

    ASSERT_TRUE(qq->putOnClipboard("{img" + a + "img}\r\n好物{img" + b + "img}"));
    ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());

    const auto sent = world.sim.desktop.delivered("群1");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].pictures, (std::vector<std::string>{a, b}));
    EXPECT_EQ(sent[0].text, "\r\n好物");
    // The first picture also travels as image/png beside the HTML, in the same write.
    EXPECT_EQ(world.sim.clipboard.imagePath(), a);
    EXPECT_TRUE(world.sim.clipboard.html().has_value());
    EXPECT_THAT(world.trace(),
                ElementsAre("wait 200", "bg (300,440)", "wait 200", "bgkeys Control+A", "bgkeys Delete",
                            "pasteAndClear", kUntilRead, "wait 200", "backgroundEnter", "wait 500"));
    // A web-view client cannot load the HTML's pictures: it gets the first one through image/png,
    // and only the separate mode brings it the others.
    world.sim.desktop.setHtmlPictures(false);
    ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());
    EXPECT_EQ(world.sim.desktop.delivered("群1").back().pictures, std::vector<std::string>{a});
    EXPECT_EQ(world.sim.desktop.delivered("群1").back().text, "好物");
}

// A first picture that does not decode cannot go beside the HTML: the message still goes without it.
TEST(QqSendTest, HtmlPasteWithAnUnreadableFirstPictureGoesWithoutTheBitmap)
{
    ChannelWorld world;
    DesktopProfile desktop;
    desktop.qqPictures = PictureMode::Html;
    const auto qq = world.qqWith(desktop);
    const WindowId window = world.sim.desktop.openQqChat("群1");
    const std::string broken = world.picture("broken.png");
    std::ofstream(broken, std::ios::binary) << "not a picture";
    world.sim.desktop.setHtmlPictures(false);

    ASSERT_TRUE(qq->putOnClipboard("{img" + broken + "img}\r\n好物"));
    ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());
    ASSERT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群1")[0].text, "好物");
    EXPECT_FALSE(world.sim.clipboard.imagePath().has_value());
    EXPECT_THAT(world.logTexts(), ElementsAre("图片无法读取，这次粘贴不另附图片（" + broken + "）：群1"));
}

// A write that fails skips its paste: what the clipboard held before is never sent.
TEST(QqSendTest, AFailedClipboardWriteSkipsThatPaste)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    const std::string good = world.picture("good.png");
    const std::string broken = world.picture("broken.png");
    std::ofstream(broken, std::ios::binary) << "not a picture";

    world.sim.clipboard.setText("用户自己复制的内容");
    ASSERT_TRUE(world.qq.putOnClipboard("{img" + broken + "img}\r\n{img" + good + "img}\r\n好物"));
    ASSERT_EQ(world.qq.pasteAndSend(window, *world.waiter), SendOutcome::delivered());
    ASSERT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群1")[0].pictures, std::vector<std::string>{good});
    EXPECT_EQ(world.sim.desktop.delivered("群1")[0].text, "好物");
    EXPECT_THAT(world.logTexts(), ElementsAre("写入剪贴板失败，跳过这次粘贴（图片 " + broken + "）：群1"));

    // Another program holds the clipboard: nothing is pasted, nothing is sent.
    world.sim.clipboard.setLocked(true);
    world.trace();
    EXPECT_EQ(world.qq.pasteAndSend(window, *world.waiter), SendOutcome::skipped("写入剪贴板失败"));
    EXPECT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_THAT(world.trace(), ElementsAre("wait 200", "bg (300,440)", "wait 200 x3"));
    EXPECT_EQ(world.logTexts().front(), "写入剪贴板失败，跳过这次粘贴（文字）：群1");
}

// Nothing rewrites the clipboard before the client read the paste; a paste nobody reads (the
// click missed the input box) is waited for a bounded time and named in the log.
TEST(QqSendTest, APasteTheClientDoesNotReadIsWaitedForABoundedTimeAndLogged)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    world.sim.desktop.shiftLayout(window, {0, 100});
    ASSERT_TRUE(world.qq.putOnClipboard("好物"));
    world.trace();

    ASSERT_TRUE(world.qq.pasteAndSend(window, *world.waiter).isDelivered());
    EXPECT_TRUE(world.sim.desktop.delivered().empty());
    EXPECT_THAT(world.trace(),
                ElementsAre("wait 200", "bg (300,440)", "wait 200", "bgkeys Control+A", "bgkeys Delete",
                            "pasteAndClear", "wait 50 x40", "wait 200", "backgroundEnter", "wait 500"));
    EXPECT_THAT(world.logTexts(), ElementsAre("聊天窗口没有读取剪贴板，这次粘贴可能没有生效：群1"));
}

TEST(QqSendTest, ForegroundInputTypesOnlyIntoTheActivatedWindow)
{
    ChannelWorld world;
    DesktopProfile desktop;
    desktop.qqInput = InputMode::Foreground;
    const auto qq = world.qqWith(desktop);
    const WindowId window = world.sim.desktop.openQqChat("群1");
    const WindowId other = world.sim.desktop.openQqChat("群2");
    ASSERT_TRUE(qq->putOnClipboard("好物"));
    world.trace();

    ASSERT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::delivered());
    EXPECT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_THAT(world.trace(), ElementsAre("wait 200", "activate", "fg (300,440)", "wait 200",
                                           "keys Control+A", "keys Delete", "keys Control+V", kUntilRead,
                                           "wait 200", "keys Enter", "wait 500"));

    // The window manager keeps the focus on another window: nothing is typed anywhere.
    world.sim.desktop.activate(other);
    world.sim.desktop.refuseActivation(window);
    EXPECT_EQ(qq->pasteAndSend(window, *world.waiter), SendOutcome::skipped("无法激活窗口，跳过该群"));
    EXPECT_EQ(world.sim.desktop.delivered().size(), 1u);
    EXPECT_EQ(world.sim.desktop.draft(other), "");
    EXPECT_THAT(world.trace(), ElementsAre("activate", "wait 200", "activate", "wait 100 x20"));
    EXPECT_EQ(world.logTexts().front(), "无法激活窗口，跳过该群：群1");
}

TEST(QqSendTest, AWindowClosedMeanwhileIsSkipped)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    ASSERT_TRUE(world.qq.putOnClipboard("好物"));
    world.sim.desktop.close(window);
    world.sim.runtime.advance(SimDesktop::kCloseMs);

    EXPECT_EQ(world.qq.pasteAndSend(window, *world.waiter), SendOutcome::skipped("窗口已关闭"));
    EXPECT_TRUE(world.sim.desktop.delivered().empty());
}

// Background input that cannot keep the user's keys out of the chat sends nothing and says why.
TEST(QqSendTest, AKeyboardHeldElsewhereSkipsTheGroupWithItsReason)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    ASSERT_TRUE(world.qq.putOnClipboard("好物"));
    const std::string why = "键盘正被另一个程序占用，不发送：这个客户端需要前台模式";
    world.sim.desktop.holdKeyboard(why);

    EXPECT_EQ(world.qq.pasteAndSend(window, *world.waiter), SendOutcome::skipped(why));
    EXPECT_TRUE(world.sim.desktop.delivered().empty());
    EXPECT_THAT(world.logTexts(), ElementsAre(why + "：群1"));
}

TEST(QqSendTest, StopsAtTheNextWait)
{
    ChannelWorld world;
    const WindowId window = world.sim.desktop.openQqChat("群1");
    world.qq.putOnClipboard("文字");
    world.trace();

    // The text is in the input box: the group may have it.
    EXPECT_EQ(world.qq.pasteAndSend(window, *world.stoppingWaiter(3)), SendOutcome::stopped(true));
    EXPECT_TRUE(world.sim.desktop.delivered().empty());
    EXPECT_THAT(world.trace(), ElementsAre("wait 200", "bg (300,440)", "wait 200", "bgkeys Control+A",
                                           "bgkeys Delete", "pasteAndClear", "wait 50"));
}

TEST(QqAddGroupsTest, RefusesWhileAMergedWindowIsOpen)
{
    ChannelWorld world;
    world.lists.qq().append("老群");
    world.sim.desktop.openQqChat("群1");
    world.sim.desktop.openQqMerged("群A等3个会话");

    EXPECT_EQ(world.qq.addOpenGroups(world.lists.qq()), std::nullopt);

    ASSERT_EQ(world.lists.qq().size(), 1u);
    EXPECT_EQ(world.lists.qq().at(0)->name, "老群");
    const auto questions = world.sim.dialog.questions();
    ASSERT_EQ(questions.size(), 2u);
    EXPECT_EQ(questions[0].text, "将会清空QQ群列表，是否确继续？");
    EXPECT_TRUE(questions[0].withCancel);
    EXPECT_EQ(questions[0].title, "提示：");
    EXPECT_EQ(questions[1].text, "请取消所有合并的QQ窗口！");
    EXPECT_FALSE(questions[1].withCancel);
    EXPECT_TRUE(world.logTexts().empty());
}

TEST(QqAddGroupsTest, CancelKeepsTheList)
{
    ChannelWorld world;
    world.lists.qq().append("老群");
    world.sim.desktop.openQqChat("群1");
    world.sim.dialog.setNextAnswer(MessageDialog::kCancel);

    EXPECT_EQ(world.qq.addOpenGroups(world.lists.qq()), std::nullopt);
    EXPECT_EQ(world.lists.qq().size(), 1u);
}

TEST(QqAddGroupsTest, AddsLargeVisibleTitledChatWindowsAndParksThem)
{
    ChannelWorld world;
    SimDesktop& desktop = world.sim.desktop;
    world.lists.qq().append("老群");
    desktop.openQqChat("宽400", 400, 520);
    desktop.openQqChat("高400", 560, 400);
    desktop.openQqChat("", 560, 520);
    const WindowId hidden = desktop.openQqChat("隐藏", 560, 520);
    desktop.setVisible(hidden, false);
    const WindowId small = desktop.openQqChat("群B", 401, 401);
    desktop.addWindow("Other", "群C", 600, 600);
    const WindowId big = desktop.openQqChat("群A", 560, 520); // topmost

    EXPECT_EQ(world.qq.addOpenGroups(world.lists.qq()), 2u);

    const auto rows = world.lists.qq().rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].sequence, "1");
    EXPECT_EQ(rows[0].name, "群A");
    EXPECT_EQ(rows[1].sequence, "2");
    EXPECT_EQ(rows[1].name, "群B");
    for (const WindowId id : {big, small}) {
        EXPECT_EQ(desktop.window(id)->frame.x, 0);
        EXPECT_EQ(desktop.window(id)->frame.y, 0);
    }
    EXPECT_THAT(world.trace(), ElementsAre("move (0,0)", "bg (300,440)", "move (0,0)", "bg (300,321)"));
    EXPECT_THAT(world.logTexts(), ElementsAre("添加QQ群完成，添加群数：2 个！"));
}

TEST(QqShortcutTest, OpenSendCloseOpensEachGroupSendsAndClosesIt)
{
    ChannelWorld world;
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群2");
    world.qq.putOnClipboard("好物");

    std::vector<std::string> seen;
    const bool done =
        world.qq.openSendClose({"群0", "群1", "群2"}, *world.waiter, [&](const QqOpenedGroup& g) {
            seen.push_back(std::to_string(g.shortcut) + "/" + std::to_string(g.shortcutCount) + " " + g.name +
                           " #" + std::to_string(g.group));
            return world.qq.pasteAndSend(g.window, *world.waiter).isDelivered();
        });

    EXPECT_TRUE(done);
    EXPECT_THAT(seen, ElementsAre("1/2 群1 #1", "2/2 群2 #2"));
    EXPECT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群2").size(), 1u);
    world.sim.runtime.advance(SimDesktop::kCloseMs);
    EXPECT_TRUE(world.sim.desktop.windows().empty()); // both closed again
    const auto started = world.sim.processes.processes();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].program, "/opt/qq/qq");
    EXPECT_TRUE(started[0].arguments.empty());
    // Each shortcut: the program, the shortcut, a second for the window to appear.
    const auto opened = world.sim.shell.opened();
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0].target, std::string(ChannelWorld::kShortcutFolder) + "/群1.desktop");
}

// A window still closing when the next shortcut has opened its group is listed again: its group
// already has the message.
TEST(QqShortcutTest, AGroupGetsTheMessageOncePerPassWhileItsWindowIsStillClosing)
{
    ChannelWorld world;
    world.sim.desktop.setCloseDelay(3000);
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群2");
    world.qq.putOnClipboard("好物");

    std::vector<std::string> seen;
    EXPECT_TRUE(world.qq.openSendClose({"群1", "群2"}, *world.waiter, [&](const QqOpenedGroup& g) {
        seen.push_back(g.name);
        return world.qq.pasteAndSend(g.window, *world.waiter).isDelivered();
    }));

    EXPECT_THAT(seen, ElementsAre("群1", "群2"));
    EXPECT_EQ(world.sim.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群2").size(), 1u);
}

TEST(QqShortcutTest, SenderCanEndThePass)
{
    ChannelWorld world;
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群2");

    int calls = 0;
    EXPECT_FALSE(world.qq.openSendClose({"群1", "群2"}, *world.waiter, [&](const QqOpenedGroup&) {
        ++calls;
        return false;
    }));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(world.sim.shell.opened().size(), 1u);
}

TEST(QqShortcutTest, OpensOnlyShortcutsOfThePatternAndTheFolder)
{
    ChannelWorld world;
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(ChannelWorld::kShortcutFolder, "群2");
    world.trace();

    EXPECT_EQ(world.qq.openShortcuts(*world.waiter), 2u);
    EXPECT_THAT(world.trace(), ElementsAre("wait 200 x2"));
    EXPECT_THAT(world.logTexts(), ElementsAre("打开QQ群完成，打开群数：2 个！"));
    EXPECT_EQ(world.sim.desktop.windows().size(), 2u);

    ASSERT_TRUE(world.qq.openShortcutFolder());
    EXPECT_EQ(world.sim.shell.opened().back().target, ChannelWorld::kShortcutFolder);

    QqGroupChannel lnkOnly(world.sim.desktop, world.sim.clipboard, world.sim.shell, world.sim.processes,
                           world.sim.dialog, world.log,
                           QqChannelConfig{ChannelWorld::kShortcutFolder, "*.LNK", {}});
    EXPECT_TRUE(lnkOnly.groupShortcuts().empty());
    EXPECT_EQ(lnkOnly.openShortcuts(*world.waiter), 0u);
    EXPECT_EQ(world.logTexts().front(), "打开QQ群完成，打开群数：0 个！");
}

} // namespace
