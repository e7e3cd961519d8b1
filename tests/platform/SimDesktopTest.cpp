#include "TinyPicture.h"
#include "platform/sim/PictureCheck.h"
#include "platform/sim/SimPlatform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>

namespace {

namespace fs = std::filesystem;

// A picture file, since a copied picture is read from disk.
std::string makePicture(const std::string& name)
{
    // The folder is shared by the tests and stays after them, so each test uses file names of its
    // own.
    const fs::path dir = fs::temp_directory_path() / "xd-sim-desktop";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << tinyPng();
    return path.string();
}

std::string fileOf(const std::string& name, const std::string& bytes)
{
    // Does not create the folder, so makePicture() has to be called before it.
    const fs::path path = fs::temp_directory_path() / "xd-sim-desktop" / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
}

// A message as a Linux clipboard offers it: the text, and HTML with the picture in front.
ClipboardContent message(const std::string& picture, const std::string& text)
{
    ClipboardContent content;
    content.text = text;
    content.html = "<html><body><img src=\"file://" + picture + "\"><br>" + text + "</body></html>";
    return content;
}

// What a caller may get wrong in a documented sequence.
struct Fault {
    // With every flag false the documented sequence runs. One flag can act on several steps, and
    // wrongPoint changes its meaning: it misses the input box in background sends and the search
    // hit in the foreground one.
    bool noClick = false;
    bool wrongPoint = false;
    bool noEnter = false;
    bool noSearchClear = false;
    bool noActivate = false;
};

struct World {
    SimRuntime rt;
    SimClipboard clipboard;
    // Built from the runtime's clock and the clipboard, so it must stay declared after both:
    // members are initialised in the order of declaration.
    SimDesktop desktop{rt.clock(), clipboard};

    // Turns a point inside the window into a screen point. Foreground clicks take screen points,
    // while background clicks take points relative to the client area, so only the former go
    // through here. The window must exist, since the result of window() is used unchecked.
    Point client(WindowId id, Point p) const
    {
        const Rect c = desktop.window(id)->client;
        return {c.x + p.x, c.y + p.y};
    }
    Point size(WindowId id) const
    {
        const Rect c = desktop.window(id)->client;
        return {c.width, c.height};
    }

    // The QQ paste-and-send: click the input box, paste and clear, Enter.
    void qqSend(WindowId id, const Fault& f = {})
    {
        const Point s = size(id);
        if (!f.noClick)
            desktop.backgroundClick(id, f.wrongPoint ? Point{300, 80} : Point{300, s.y - 80});
        desktop.pasteAndClear(id);
        if (!f.noEnter)
            desktop.backgroundEnter(id);
    }

    // WeChat in a separate chat window: picture pasted and sent with the send button, then text.
    void weChatBackground(WindowId id, const std::string& picture, const std::string& text,
                          const Fault& f = {})
    {
        const Point s = size(id);
        // Points are taken from the bottom right corner. In a client area of 700 by 500 the input
        // box is clicked at 500, 420 and the send button at 650, 475.
        const Point input = f.wrongPoint ? Point{s.x - 200, 40} : Point{s.x - 200, s.y - 80};
        const Point sendButton{s.x - 50, s.y - 25};
        if (!f.noClick)
            desktop.backgroundClick(id, input);
        clipboard.setHtml("<img src=\"" + picture + "\">", picture);
        desktop.backgroundPaste(id);
        if (!f.noEnter) {
            // Two clicks and an Enter follow each paste, yet the expected lists hold one message
            // per paste, so the extra ones must find nothing left to send.
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundEnter(id);
        }
        // Replaces the picture on the clipboard, so it must come after the picture was pasted; the
        // two go out as separate messages.
        clipboard.setText(text);
        if (!f.noClick)
            desktop.backgroundClick(id, input);
        desktop.backgroundPaste(id);
        if (!f.noEnter) {
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundEnter(id);
        }
    }

    // WeChat in the main window: search the group, open the first hit, paste picture and text.
    void weChatForeground(WindowId main, const std::string& group, const std::string& picture,
                          const std::string& text, const Fault& f = {})
    {
        const Point s = size(main);
        clipboard.setText(group);
        if (!f.noActivate)
            desktop.activate(main);
        // Three rounds of twenty Backspaces remove up to sixty characters. Text left in the box
        // would stand beside the pasted group name, and the search would then find no group.
        for (int pass = 0; pass < 3 && !f.noSearchClear; ++pass) {
            desktop.foregroundClick(client(main, {200, 30}));
            for (int i = 0; i < 20; ++i)
                desktop.pressKeys({Key::Backspace});
        }
        desktop.foregroundClick(client(main, {200, 30}));
        desktop.pressKeys({Key::Control, Key::V});
        // The first hit lies 125 below the top of the client area. A click at 300 misses it, so no
        // chat is opened and nothing pasted later is delivered.
        desktop.foregroundClick(client(main, f.wrongPoint ? Point{150, 300} : Point{150, 125}));
        desktop.pressKeys({Key::Enter});
        if (!f.noClick)
            desktop.foregroundClick(client(main, {s.x - 200, s.y - 80}));
        clipboard.setHtml("<img src=\"" + picture + "\">", picture);
        desktop.pressKeys({Key::Control, Key::V});
        if (!f.noEnter)
            desktop.pressKeys({Key::Enter});
        clipboard.setText(text);
        // noClick does not skip this one. That is why its case still delivers the text although
        // the picture, pasted before this click, is lost.
        desktop.backgroundClick(main, {s.x - 200, s.y - 80});
        desktop.pressKeys({Key::Control, Key::V});
        if (!f.noEnter)
            desktop.pressKeys({Key::Enter});
    }
};

struct Sent {
    std::string group;
    std::string text;
    std::vector<std::string> pictures;
    // Compares group, text and the picture paths in order, so a message with the right text and a
    // different file counts as different.
    bool operator==(const Sent&) const = default;
};

std::vector<Sent> sentOf(const SimDesktop& desktop)
{
    std::vector<Sent> result;
    for (const SimMessage& m : desktop.delivered())
        result.push_back({m.group, m.text, m.pictures});
    return result;
}

TEST(SimDesktopTest, QqDeliversOnlyTheDocumentedSequence)
{
    const std::string pic = makePicture("qq.png");
    // The client is expected to read the HTML: the <br> after the picture becomes the leading line
    // break, and the escaped &lt;br&gt; comes out as the literal characters <br>. The plain text
    // would have kept the escapes.
    const std::vector<Sent> one{{"测试群A", "\r\n第一行<br>", {pic}}};
    struct Case {
        const char* name;
        Fault fault;
        bool wrongWindow;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"documented", {}, false, one},
        {"no click on the input box", {.noClick = true}, false, {}},
        {"click outside the input box", {.wrongPoint = true}, false, {}},
        {"no Enter", {.noEnter = true}, false, {}},
        {"other group's window", {}, true, {{"测试群B", "\r\n第一行<br>", {pic}}}},
    };
    for (const Case& c : cases) {
        World w;
        const WindowId a = w.desktop.openQqChat("测试群A");
        const WindowId b = w.desktop.openQqChat("测试群B");
        ASSERT_TRUE(w.clipboard.set(message(pic, "第一行&lt;br&gt;")));
        w.qqSend(c.wrongWindow ? b : a, c.fault);
        EXPECT_EQ(sentOf(w.desktop), c.expected) << c.name;
        // Looks only at the wrong-window case, where the group that was meant must have received
        // nothing.
        EXPECT_TRUE(w.desktop.delivered("测试群A").empty() || !c.wrongWindow) << c.name;
    }
}

// A Linux client reads text/html when it carries pictures, else image/png, else text/plain; a
// custom format alone inserts nothing.
TEST(SimDesktopTest, ClientsReadOnlyTheStandardTargets)
{
    const std::string pic = makePicture("std.png");
    const std::string broken = fileOf("broken.png", tinyPng().substr(0, 40));
    const auto content = [](std::optional<std::string> text, std::optional<std::string> html,
                            std::string image, std::map<std::string, std::string> custom) {
        ClipboardContent c;
        c.text = std::move(text);
        c.html = std::move(html);
        c.imagePath = std::move(image);
        c.custom = std::move(custom);
        return c;
    };
    struct Case {
        const char* name;
        ClipboardContent content;
        bool htmlPictures;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"plain text", content("定时消息", {}, {}, {}), true, {{"群1", "定时消息", {}}}},
        {"the rich-edit format alone",
         content({}, {}, {}, {{"QQ_RichEdit_Format", "<QQRichEditFormat>x"}}),
         true,
         {}},
        {"a picture", content({}, {}, pic, {}), true, {{"群1", "", {pic}}}},
        {"HTML with a picture", message(pic, "文字"), true, {{"群1", "\r\n文字", {pic}}}},
        {"HTML pictures ignored: the text", message(pic, "文字"), false, {{"群1", "文字", {}}}},
        {"HTML pictures ignored, a picture beside them: the picture and the text",
         [&] {
             ClipboardContent c = message(pic, "文字");
             c.imagePath = pic;
             return c;
         }(),
         false,
         {{"群1", "文字", {pic}}}},
        {"HTML whose picture does not decode: the text",
         message(broken, "文字"),
         true,
         {{"群1", "文字", {}}}},
    };
    for (const Case& c : cases) {
        World w;
        const WindowId chat = w.desktop.openQqChat("群1", 800, 600);
        const WindowId merged = w.desktop.openQqMerged("群1等3个会话");
        w.desktop.setHtmlPictures(c.htmlPictures);
        ASSERT_TRUE(w.clipboard.set(c.content)) << c.name;
        w.qqSend(merged);
        w.qqSend(chat);
        EXPECT_EQ(sentOf(w.desktop), c.expected) << c.name;
    }
}

// What the input box holds stays until it is sent; Ctrl+A then Delete (or Backspace) empties it;
// only the client's own send key sends, the other Enter chords add a line.
TEST(SimDesktopTest, TheInputBoxKeepsADraftTakesSelectAllAndSendsOnlyOnItsSendKey)
{
    const std::vector<Key> enter{Key::Enter};
    const std::vector<Key> ctrlEnter{Key::Control, Key::Enter};
    struct Case {
        const char* name;
        std::vector<Key> clientSends;
        std::function<void(SimDesktop&, WindowId)> keys; // after the draft and the paste of "好物"
        std::vector<std::string> sent;
        std::string left;
    };
    const Case cases[] = {
        {"the draft goes with the next send",
         enter,
         [](SimDesktop& d, WindowId id) { d.backgroundEnter(id); },
         {"草稿好物"},
         ""},
        {"emptied before the paste, background keys",
         enter,
         [](SimDesktop& d, WindowId id) {
             d.backgroundKeys(id, {Key::Control, Key::A});
             d.backgroundKeys(id, {Key::Delete});
             d.backgroundPaste(id);
             d.backgroundEnter(id);
         },
         {"好物"},
         ""},
        {"emptied with Backspace, foreground keys",
         enter,
         [](SimDesktop& d, WindowId id) {
             d.activate(id);
             d.pressKeys({Key::Control, Key::A});
             d.pressKeys({Key::Backspace});
             d.pressKeys({Key::Control, Key::V});
             d.pressKeys({Key::Enter});
         },
         {"好物"},
         ""},
        {"Delete without a selection removes nothing",
         enter,
         [](SimDesktop& d, WindowId id) {
             d.backgroundKeys(id, {Key::Delete});
             d.backgroundEnter(id);
         },
         {"草稿好物"},
         ""},
        {"Ctrl+Enter is a new line where Enter sends",
         enter,
         [](SimDesktop& d, WindowId id) {
             d.backgroundKeys(id, {Key::Control, Key::Enter});
         },
         {},
         "草稿好物\r\n"},
        {"Enter is a new line where Ctrl+Enter sends",
         ctrlEnter,
         [](SimDesktop& d, WindowId id) { d.backgroundEnter(id); },
         {},
         "草稿好物\r\n"},
        {"Ctrl+Enter sends where it is the send key",
         ctrlEnter,
         [](SimDesktop& d, WindowId id) {
             d.activate(id);
             d.pressKeys({Key::Control, Key::Enter});
         },
         {"草稿好物"},
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        w.desktop.setSendKeys(SimDesktop::kQq, c.clientSends);
        const WindowId chat = w.desktop.openQqChat("群1");
        w.desktop.backgroundClick(chat, {300, w.size(chat).y - 80});
        w.desktop.typeDraft(chat, "草稿");
        w.clipboard.setText("好物");
        w.desktop.backgroundPaste(chat);
        c.keys(w.desktop, chat);
        std::vector<std::string> sent;
        for (const SimMessage& m : w.desktop.delivered())
            sent.push_back(m.text);
        EXPECT_EQ(sent, c.sent);
        EXPECT_EQ(w.desktop.draft(chat), c.left);
    }
}

// A client that keeps what it received: the message names its own copy, which outlives the
// program's file.
TEST(SimDesktopTest, KeptPicturesOutliveTheProgramsFiles)
{
    const std::string pic = makePicture("kept.png");
    const fs::path kept = fs::path(pic).parent_path() / "client-store";
    fs::create_directories(kept);
    World w;
    w.desktop.keepPicturesIn(kept);
    const WindowId chat = w.desktop.openQqChat("群1");
    ASSERT_TRUE(w.clipboard.set(message(pic, "文字")));
    w.qqSend(chat);
    // Deleted before the delivered path is opened, so reading the picture back can succeed only
    // from the client's own copy.
    fs::remove(pic);
    const std::vector<SimMessage> sent = w.desktop.delivered();
    ASSERT_EQ(sent.size(), 1u);
    ASSERT_EQ(sent[0].pictures.size(), 1u);
    // Only the folder is compared, which leaves the client free to name its copy.
    EXPECT_EQ(fs::path(sent[0].pictures[0]).parent_path(), kept);
    std::ifstream in(sent[0].pictures[0], std::ios::binary);
    EXPECT_TRUE(PictureCheck::decodes(std::string(std::istreambuf_iterator<char>(in), {})));
}

TEST(SimDesktopTest, TheClipboardRefusesPicturesThatDoNotDecode)
{
    SimClipboard clipboard;
    // Put there first so that the check after the loop can show that none of the twelve refused
    // calls, three for each of four bad files, touched the clipboard.
    ASSERT_TRUE(clipboard.setText("留着"));
    const std::string good = makePicture("good.png");
    for (const std::string& bad :
         {fileOf("text.png", "not a picture"), fileOf("short.png", tinyPng().substr(0, 50)),
          fileOf("empty.png", ""), std::string("/no/such/picture.png")}) {
        EXPECT_FALSE(clipboard.setImageFile(bad)) << bad;
        EXPECT_FALSE(clipboard.setHtml("<img>", bad)) << bad;
        // The text alone would be acceptable, but a content with a bad picture is refused as a
        // whole and not stored in part.
        ClipboardContent withPicture;
        withPicture.text = "文字";
        withPicture.imagePath = bad;
        EXPECT_FALSE(clipboard.set(withPicture)) << bad;
    }
    EXPECT_EQ(clipboard.text(), "留着");
    EXPECT_TRUE(clipboard.setImageFile(good));
    EXPECT_EQ(clipboard.imagePath(), good);
}

TEST(PictureCheckTest, JudgesWhetherPictureBytesDecode)
{
    std::string badCrc = tinyPng();
    badCrc[20] = '\x02'; // the header's width, no longer matching its checksum
    // The lengths 15 and 12 keep the zero bytes inside the literals. The frame takes bytes 2 to 14
    // of the first part, so the case without a frame joins the first two bytes to everything from
    // byte 15 on.
    const std::string jpeg = std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x10\x00\x10\x01\x01\x11\x00", 15) +
                             std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00\x12\x34", 12);
    const std::string gif =
        std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00", 13) +
        std::string("\x2C\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00\x3B", 16);
    // 54 bytes of headers and four of pixel data, with width and height 1 at offsets 18 and 22.
    // The case of no size keeps the first 18 bytes and adds 40 zeros: the length is still 58, but
    // both dimensions are 0.
    std::string bmp(58, '\0');
    bmp[0] = 'B';
    bmp[1] = 'M';
    bmp[10] = 54;
    bmp[14] = 40;
    bmp[18] = 1;
    bmp[22] = 1;
    const struct {
        const char* name;
        std::string bytes;
        bool decodes;
    } cases[] = {
        {"PNG", tinyPng(), true},
        {"PNG cut short", tinyPng().substr(0, tinyPng().size() - 4), false},
        {"PNG with a bad checksum", badCrc, false},
        {"JPEG", jpeg, true},
        {"JPEG without a frame", jpeg.substr(0, 2) + jpeg.substr(15), false},
        {"GIF", gif, true},
        {"GIF without an image", gif.substr(0, 13) + "\x3B", false},
        {"BMP", bmp, true},
        {"BMP of no size", bmp.substr(0, 18) + std::string(40, '\0'), false},
        {"text", "\x89PNG fake picture", false},
        {"nothing", "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PictureCheck::decodes(c.bytes), c.decodes) << c.name;
}

TEST(SimDesktopTest, ActivationCanBeRefused)
{
    World w;
    const WindowId qq = w.desktop.openQqChat("群1");
    const WindowId other = w.desktop.openQqChat("群2");
    // Another window gets the focus first, so a refused activation can be seen to leave it there
    // and not merely to fail.
    w.desktop.activate(other);
    ASSERT_TRUE(w.desktop.hasFocus(other));

    w.desktop.refuseActivation(qq);
    w.desktop.activate(qq);
    EXPECT_FALSE(w.desktop.hasFocus(qq));
    EXPECT_EQ(w.desktop.foreground(), other);
    // Passing false lifts the refusal, and the same call then succeeds.
    w.desktop.refuseActivation(qq, false);
    w.desktop.activate(qq);
    EXPECT_TRUE(w.desktop.hasFocus(qq));

    EXPECT_EQ(w.desktop.inputProblem(InputMode::Foreground), std::nullopt);
    // A problem is kept for each input mode, so background input stays usable when foreground
    // input is not.
    w.desktop.setInputProblem(InputMode::Foreground, "没有XTEST");
    EXPECT_EQ(w.desktop.inputProblem(InputMode::Foreground), "没有XTEST");
    EXPECT_EQ(w.desktop.inputProblem(InputMode::Background), std::nullopt);
}

TEST(SimDesktopTest, WeChatBackgroundModeNeedsInputBoxAndSend)
{
    const std::string pic = makePicture("bg.png");
    // Unlike QQ, which sends picture and text as one message, this sequence yields two, the
    // picture first and with an empty text.
    const std::vector<Sent> both{{"微信群1", "", {pic}}, {"微信群1", "文案", {}}};
    struct Case {
        const char* name;
        Fault fault;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"documented", {}, both},
        {"no click on the input box", {.noClick = true}, {}},
        {"click off the input box", {.wrongPoint = true}, {}},
        {"no send", {.noEnter = true}, {}},
    };
    for (const Case& c : cases) {
        World w;
        w.desktop.openWeChatMain({"微信群1"});
        const WindowId chat = w.desktop.openWeChatChat("微信群1");
        w.weChatBackground(chat, pic, "文案", c.fault);
        EXPECT_EQ(sentOf(w.desktop), c.expected) << c.name;
    }
}

TEST(SimDesktopTest, WeChatForegroundModeFindsTheGroupThroughTheSearch)
{
    const std::string pic = makePicture("fg.png");
    const std::vector<Sent> both{{"微信群2", "", {pic}}, {"微信群2", "文案", {}}};
    struct Case {
        const char* name;
        Fault fault;
        std::vector<Sent> expected;
    };
    const Case cases[] = {
        {"documented", {}, both},
        {"search box not cleared", {.noSearchClear = true}, {}},
        {"search hit missed", {.wrongPoint = true}, {}},
        {"no click on the input box", {.noClick = true}, {{"微信群2", "文案", {}}}},
        {"no Enter", {.noEnter = true}, {}},
        {"main window not brought to the front", {.noActivate = true}, {}},
    };
    for (const Case& c : cases) {
        World w;
        const WindowId main = w.desktop.openWeChatMain({"微信群1", "微信群2"});
        // Stale search text, and a window over the main window's corner.
        w.desktop.activate(main);
        // Leaves old text in the search box, so that a sequence which does not clear it first
        // fails to find the group.
        w.desktop.foregroundClick(w.client(main, {200, 30}));
        w.clipboard.setText("旧的搜索");
        w.desktop.pressKeys({Key::Control, Key::V});
        const WindowId cover = w.desktop.addWindow("Other", "编辑器", 900, 700);
        // Foreground clicks reach the topmost window under the point. Until the main window is
        // activated, those meant for its search box land on this one, which covers the same
        // corner.
        w.desktop.move(cover, {w.desktop.window(main)->frame.x, w.desktop.window(main)->frame.y});

        w.weChatForeground(main, "微信群2", pic, "文案", c.fault);
        EXPECT_EQ(sentOf(w.desktop), c.expected) << c.name;
    }
}

TEST(SimDesktopTest, ForegroundInputFollowsTheCursorAndFocus)
{
    World w;
    const WindowId qq = w.desktop.openQqChat("群1");
    const WindowId top = w.desktop.addWindow("Other", "other", 300, 300);
    w.desktop.move(top, {2000, 2000});
    const Point input = w.client(qq, {300, w.size(qq).y - 80});
    w.desktop.foregroundClick(input);
    EXPECT_EQ(w.desktop.foreground(), qq);
    w.clipboard.setText("你好");
    w.desktop.pressKeys({Key::Control, Key::V});
    w.desktop.pressKeys({Key::Backspace});
    EXPECT_EQ(w.desktop.draft(qq), "你");
    w.desktop.pressKeys({Key::Control, Key::A});
    w.desktop.pressKeys({Key::Delete});
    EXPECT_EQ(w.desktop.draft(qq), "");

    w.desktop.activate(top);
    w.desktop.move(top, {input.x - 10, input.y - 10}); // now covers the input box
    w.desktop.pressKeys({Key::Control, Key::V});
    w.desktop.foregroundClick(input);
    EXPECT_EQ(w.desktop.foreground(), top);
    w.desktop.pressKeys({Key::Enter});
    EXPECT_TRUE(w.desktop.delivered().empty());

    w.desktop.close(top);
    // The client closes it in its own time.
    EXPECT_TRUE(w.desktop.window(top));
    w.rt.advance(SimDesktop::kCloseMs);
    EXPECT_FALSE(w.desktop.window(top));
    EXPECT_EQ(w.desktop.foreground(), 0u);
    EXPECT_EQ(w.desktop.windows().size(), 1u);
}

TEST(SimDesktopTest, WindowsComeTopmostFirstAndMoveWithTheirClientArea)
{
    World w;
    const WindowId first = w.desktop.openQqChat("群1");
    const WindowId second = w.desktop.openWeChatChat("群2");
    EXPECT_EQ(w.desktop.windows()[0].id, second);
    w.desktop.activate(first);
    EXPECT_EQ(w.desktop.windows()[0].id, first);
    w.desktop.move(first, {0, 0});
    const WindowInfo info = *w.desktop.window(first);
    EXPECT_EQ(info.frame.x, 0);
    EXPECT_EQ(info.frame.y, 0);
    // The frame was moved to the top of the screen, so the client area begins right below the
    // title bar.
    EXPECT_EQ(info.client.y, SimDesktop::kTitleBarHeight);
    EXPECT_EQ(info.client.width, 560);
    EXPECT_EQ(info.className, SimDesktop::kQqClass);
    w.desktop.setVisible(second, false);
    // A hidden window is still found by its id; only its visible flag changes.
    EXPECT_FALSE(w.desktop.window(second)->visible);
}

TEST(SimDesktopTest, GroupShortcutsOpenTheirChatWindows)
{
    SimPlatform w;
    SimShell& shell = w.shell;
    SimProcesses& processes = w.processes;
    const std::string folder = "/prog/QQ群文件夹";
    shell.addQqGroupShortcut(folder, "群1");
    // The trailing slash must not make this a different folder, since both shortcuts are expected
    // in one listing.
    shell.addQqGroupShortcut(folder + "/", "群2");
    const auto shortcuts = shell.listShortcuts(folder);
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_TRUE(shell.listShortcuts("/elsewhere").empty());

    for (const std::string& path : shortcuts) {
        const auto target = shell.resolveShortcut(path);
        ASSERT_TRUE(target);
        // Each group is reached twice, by starting the resolved target and by opening the
        // shortcut, and the second way must find the window already there.
        EXPECT_TRUE(processes.start(target->target, target->arguments));
        EXPECT_TRUE(shell.open(path));
    }
    EXPECT_TRUE(shell.open(shortcuts[0])); // already open: no second window
    std::vector<std::string> titles;
    for (const WindowInfo& info : w.desktop.windows())
        titles.push_back(info.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"群2", "群1"}));
    // Counts the three open() calls, including the one for a chat already open, but not the two
    // direct starts.
    EXPECT_EQ(shell.opened().size(), 3u);
    // Two starts and three opens leave one process for each group. The name is matched without
    // regard to case, as QQ and qq find the same ones.
    EXPECT_EQ(processes.find("QQ").size(), 2u);
    EXPECT_EQ(processes.endByName("qq"), 2);
    EXPECT_TRUE(processes.find("qq").empty());
}

} // namespace

namespace {

// A client reads a paste after its key, as on X11: a write before that read is what it pastes.
TEST(SimDesktopTest, AClientReadsThePasteAfterTheKey)
{
    struct Case {
        const char* what;
        std::int64_t beforeRewrite; // ms from the paste key to the next write
        const char* delivered;
    };
    const Case cases[] = {
        {"rewritten before the client read", SimDesktop::kClipboardReadDelayMs - 1, "第二条"},
        {"rewritten once it has read", SimDesktop::kClipboardReadDelayMs, "第一条"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w;
        const WindowId id = w.desktop.openQqChat("群1");
        const Point s = w.size(id);
        w.desktop.backgroundClick(id, {300, s.y - 80});
        ASSERT_TRUE(w.clipboard.setText("第一条"));
        w.desktop.pasteAndClear(id);
        w.rt.advance(c.beforeRewrite);
        const bool read = w.clipboard.readsSinceSet() == 1;
        EXPECT_EQ(read, c.beforeRewrite >= SimDesktop::kClipboardReadDelayMs);
        ASSERT_TRUE(w.clipboard.setText("第二条"));
        EXPECT_EQ(w.clipboard.readsSinceSet(), 0u) << "a write starts the count again";
        w.desktop.backgroundEnter(id);
        ASSERT_EQ(w.desktop.delivered("群1").size(), 1u);
        EXPECT_EQ(w.desktop.delivered("群1")[0].text, c.delivered);
    }
}

TEST(SimDesktopTest, TheNextInputWaitsForThePastesReadAndNothingFocusedReadsNothing)
{
    World w;
    const WindowId id = w.desktop.openQqChat("群1");
    const Point s = w.size(id);
    ASSERT_TRUE(w.clipboard.setText("文字"));
    w.desktop.pasteAndClear(id); // no input box has the focus
    w.rt.advance(SimDesktop::kClipboardReadDelayMs);
    EXPECT_EQ(w.clipboard.readsSinceSet(), 0u);

    w.desktop.backgroundClick(id, {300, s.y - 80});
    w.desktop.pasteAndClear(id);
    w.desktop.backgroundEnter(id); // at once: the client reads before it takes the key
    EXPECT_EQ(w.clipboard.readsSinceSet(), 1u);
    ASSERT_EQ(w.desktop.delivered("群1").size(), 1u);
    EXPECT_EQ(w.desktop.delivered("群1")[0].text, "文字");
    EXPECT_EQ(w.clipboard.text(), "文字");
    EXPECT_EQ(w.clipboard.readsSinceSet(), 1u) << "the program's own reads do not count";
}

} // namespace
