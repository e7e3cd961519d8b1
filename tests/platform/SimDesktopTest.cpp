#include "platform/sim/SimPlatform.h"

#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace {

namespace fs = std::filesystem;

// A picture file, since a copied picture is read from disk.
std::string makePicture(const std::string& name)
{
    const fs::path dir = fs::temp_directory_path() / "xd-sim-desktop";
    fs::create_directories(dir);
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary) << "\x89PNG fake picture " << name;
    return path.string();
}

std::string richEdit(const std::string& picture, const std::string& text)
{
    return TextUtil::utf8ToGbk(
        "<QQRichEditFormat><Info version=\"1001\"></Info><EditElement type=\"1\" filepath=\"" + picture +
        "\" shortcut=\"\"></EditElement><EditElement type=\"0\"><![CDATA[" + text +
        "]]></EditElement></QQRichEditFormat>");
}

// What a caller may get wrong in a documented sequence.
struct Fault {
    bool noClick = false;
    bool wrongPoint = false;
    bool noEnter = false;
    bool noSearchClear = false;
    bool noActivate = false;
};

struct World {
    SimRuntime rt;
    SimClipboard clipboard;
    SimDesktop desktop{rt.clock(), clipboard};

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

    // The QQ paste-and-send: click the input box, paste and clear, Enter twice.
    void qqSend(WindowId id, const Fault& f = {})
    {
        const Point s = size(id);
        if (!f.noClick)
            desktop.backgroundClick(id, f.wrongPoint ? Point{300, 80} : Point{300, s.y - 80});
        desktop.pasteAndClear(id);
        if (!f.noEnter) {
            desktop.backgroundEnter(id);
            desktop.backgroundEnter(id);
        }
    }

    // WeChat in a separate chat window: picture pasted and sent with the send button, then text.
    void weChatBackground(WindowId id, const std::string& picture, const std::string& text,
                          const Fault& f = {})
    {
        const Point s = size(id);
        const Point input = f.wrongPoint ? Point{s.x - 200, 40} : Point{s.x - 200, s.y - 80};
        const Point sendButton{s.x - 50, s.y - 25};
        if (!f.noClick)
            desktop.backgroundClick(id, input);
        clipboard.setHtml("<img src=\"" + picture + "\">", picture);
        desktop.backgroundPaste(id);
        if (!f.noEnter) {
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundClick(id, sendButton);
            desktop.backgroundEnter(id);
        }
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
        for (int pass = 0; pass < 3 && !f.noSearchClear; ++pass) {
            desktop.foregroundClick(client(main, {200, 30}));
            for (int i = 0; i < 20; ++i)
                desktop.pressKeys({Key::Backspace});
        }
        desktop.foregroundClick(client(main, {200, 30}));
        desktop.pressKeys({Key::Control, Key::V});
        desktop.foregroundClick(client(main, f.wrongPoint ? Point{150, 300} : Point{150, 125}));
        desktop.pressKeys({Key::Enter});
        if (!f.noClick)
            desktop.foregroundClick(client(main, {s.x - 200, s.y - 80}));
        clipboard.setHtml("<img src=\"" + picture + "\">", picture);
        desktop.pressKeys({Key::Control, Key::V});
        if (!f.noEnter)
            desktop.pressKeys({Key::Enter});
        clipboard.setText(text);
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
    const std::string pic = "/cache/images/a.jpg";
    const std::vector<Sent> one{{"测试群A", "\r\n第一行\r\n第二行", {pic}}};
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
        {"other group's window", {}, true, {{"测试群B", "\r\n第一行\r\n第二行", {pic}}}},
    };
    for (const Case& c : cases) {
        World w;
        const WindowId a = w.desktop.openQqChat("测试群A");
        const WindowId b = w.desktop.openQqChat("测试群B");
        w.clipboard.setCustom(Clipboard::kQqRichEditFormat, richEdit(pic, "\r\n第一行\r\n第二行"));
        w.qqSend(c.wrongWindow ? b : a, c.fault);
        EXPECT_EQ(sentOf(w.desktop), c.expected) << c.name;
        EXPECT_TRUE(w.desktop.delivered("测试群A").empty() || !c.wrongWindow) << c.name;
    }
}

TEST(SimDesktopTest, QqPastesPlainTextAndIgnoresTheMergedWindowAndBrokenRichText)
{
    World w;
    const WindowId chat = w.desktop.openQqChat("群1", 800, 600);
    const WindowId merged = w.desktop.openQqMerged("群1等3个会话");
    w.clipboard.setText("定时消息");
    w.qqSend(merged);
    w.qqSend(chat);
    w.clipboard.setCustom(Clipboard::kQqRichEditFormat,
                          "<EditElement type=\"0\"><![CDATA[x]]></EditElement>");
    w.qqSend(chat);
    EXPECT_EQ(sentOf(w.desktop), (std::vector<Sent>{{"群1", "定时消息", {}}}));
    EXPECT_EQ(w.desktop.delivered()[0].at, w.rt.clock().nowMillis());
    EXPECT_EQ(w.desktop.delivered()[0].client, SimDesktop::kQq);
}

TEST(SimDesktopTest, WeChatBackgroundModeNeedsInputBoxAndSend)
{
    const std::string pic = makePicture("bg.png");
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
        w.desktop.foregroundClick(w.client(main, {200, 30}));
        w.clipboard.setText("旧的搜索");
        w.desktop.pressKeys({Key::Control, Key::V});
        const WindowId cover = w.desktop.addWindow("Other", "编辑器", 900, 700);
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
    EXPECT_EQ(info.client.y, SimDesktop::kTitleBarHeight);
    EXPECT_EQ(info.client.width, 560);
    EXPECT_EQ(info.className, SimDesktop::kQqClass);
    w.desktop.setVisible(second, false);
    EXPECT_FALSE(w.desktop.window(second)->visible);
}

TEST(SimDesktopTest, GroupShortcutsOpenTheirChatWindows)
{
    SimPlatform w;
    SimShell& shell = w.shell;
    SimProcesses& processes = w.processes;
    const std::string folder = "/prog/QQ群文件夹";
    shell.addQqGroupShortcut(folder, "群1");
    shell.addQqGroupShortcut(folder + "/", "群2");
    const auto shortcuts = shell.listShortcuts(folder);
    ASSERT_EQ(shortcuts.size(), 2u);
    EXPECT_TRUE(shell.listShortcuts("/elsewhere").empty());

    for (const std::string& path : shortcuts) {
        const auto target = shell.resolveShortcut(path);
        ASSERT_TRUE(target);
        EXPECT_TRUE(processes.start(target->target, target->arguments));
        EXPECT_TRUE(shell.open(path));
    }
    EXPECT_TRUE(shell.open(shortcuts[0])); // already open: no second window
    std::vector<std::string> titles;
    for (const WindowInfo& info : w.desktop.windows())
        titles.push_back(info.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"群2", "群1"}));
    EXPECT_EQ(shell.opened().size(), 3u);
    EXPECT_EQ(processes.find("QQ").size(), 2u);
    EXPECT_EQ(processes.endByName("qq"), 2);
    EXPECT_TRUE(processes.find("qq").empty());
}

} // namespace
