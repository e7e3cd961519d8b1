#include "channels/QqGroupChannel.h"
#include "platform/sim/SimPlatform.h"
#include "platform/x11/X11Desktop.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <filesystem>
#include <thread>

// Last: Xlib's macros (None) would clash with names in the headers above.
#include "Openbox.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// A real wait, as the program's runs wait on a real desktop.
class SleepingWaiter : public Waiter {
public:
    bool wait(std::int64_t ms) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return true;
    }
    bool stopRequested() const override { return false; }
    std::stop_token stopToken() const override { return {}; }
};

// Openbox on the test's X server, and a second client that makes the windows and reads what
// reaches them.
class WindowManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fs::create_directories(m_home);
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "no X display";
        root = DefaultRootWindow(dpy);
        m_openbox = std::make_unique<Openbox>(m_home.string());
        ASSERT_TRUE(m_openbox->ready()) << "openbox did not start (is it installed?)";
        desktop = X11Desktop::open();
        ASSERT_NE(desktop, nullptr);
    }

    void TearDown() override
    {
        m_openbox.reset();
        if (dpy)
            XCloseDisplay(dpy);
        fs::remove_all(m_home);
    }

    Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

    // Framed and shown by the window manager.
    bool managed(Window w)
    {
        const std::vector<Window> clients = m_openbox->clients();
        XWindowAttributes a;
        return std::find(clients.begin(), clients.end(), w) != clients.end() &&
               XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }

    // A client window of class (instance, className) titled title, listening for keys.
    Window makeClient(const std::string& instance, const std::string& className, const std::string& title,
                      bool takesFocus = true, bool map = true)
    {
        const Window w = XCreateSimpleWindow(dpy, root, 50, 50, 500, 360, 0, 0, 0xffffff);
        std::string i = instance;
        std::string c = className;
        XClassHint hint{i.data(), c.data()};
        XSetClassHint(dpy, w, &hint);
        XChangeProperty(dpy, w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = takesFocus ? True : False;
        XSetWMHints(dpy, w, &hints);
        XSelectInput(dpy, w, KeyPressMask | KeyReleaseMask);
        if (map)
            XMapWindow(dpy, w);
        XSync(dpy, False);
        return w;
    }

    // An EWMH or ICCCM request about w, to the window manager.
    void askWindowManager(Window w, const char* type, std::vector<long> data)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = atom(type);
        e.xclient.format = 32;
        for (std::size_t i = 0; i < data.size() && i < 5; ++i)
            e.xclient.data.l[i] = data[i];
        XSendEvent(dpy, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XSync(dpy, False);
    }

    // The keys that reached the window so far.
    std::vector<std::string> keysAt(Window w)
    {
        XSync(dpy, False);
        std::vector<std::string> keys;
        XEvent e;
        while (XCheckWindowEvent(dpy, w, KeyPressMask, &e))
            keys.emplace_back(XKeysymToString(XLookupKeysym(&e.xkey, 0)));
        return keys;
    }

    Display* dpy = nullptr;
    Window root = None;
    std::unique_ptr<X11Desktop> desktop;

private:
    fs::path m_home = fs::temp_directory_path() / ("xd-wm-" + std::to_string(::getpid()));
    std::unique_ptr<Openbox> m_openbox;
};

TEST_F(WindowManagerTest, AWindowInsideItsFrameIsFoundByClassAndTitle)
{
    const Window client = makeClient("qq", "QQ", "测试群 (3)");
    makeClient("qq", "QQ", "隐藏群", true, false); // never shown
    ASSERT_TRUE(waitUntil([&] { return managed(client); }, 10s));

    for (const char* windowClass : {"QQ", "qq", "Qq"}) {
        EXPECT_EQ(QqGroupChannel::findGroupWindow(*desktop, "测试群", windowClass), client) << windowClass;
    }
    EXPECT_EQ(QqGroupChannel::findGroupWindow(*desktop, "隐藏群", "QQ"), std::nullopt);
    const std::optional<WindowInfo> info = desktop->window(client);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->client.width, 500);
    EXPECT_GT(info->frame.height, info->client.height) << "the frame has a title bar";
    EXPECT_TRUE(info->visible);
}

TEST_F(WindowManagerTest, ForegroundInputGoesOnlyToAWindowThatGotTheFocus)
{
    const Window other = makeClient("editor", "Editor", "文档");
    const Window refusing = makeClient("qq", "QQ", "拒绝焦点群", false);
    const Window group = makeClient("qq", "QQ", "好物群");
    ASSERT_TRUE(waitUntil([&] { return managed(other) && managed(refusing) && managed(group); }, 10s));

    SimPlatform sim;
    ActivityLog log(sim.runtime.clock());
    QqChannelConfig config;
    config.desktop.qqInput = InputMode::Foreground;
    QqGroupChannel qq(*desktop, sim.clipboard, sim.shell, sim.processes, sim.dialog, log, config);
    SleepingWaiter waiter;
    ASSERT_TRUE(qq.putOnClipboard("好物"));

    desktop->activate(other);
    ASSERT_TRUE(waitUntil([&] { return desktop->hasFocus(other); }, 10s));
    keysAt(other);
    ASSERT_EQ(qq.pasteAndSend(refusing, waiter).kind, SendOutcome::Kind::Skipped);
    ASSERT_FALSE(log.rows().empty());
    EXPECT_EQ(log.rows().front().text, "无法激活窗口，跳过该群：拒绝焦点群");
    EXPECT_TRUE(keysAt(refusing).empty());
    EXPECT_TRUE(keysAt(other).empty()) << "nothing typed into whatever had the focus";

    ASSERT_TRUE(qq.pasteAndSend(group, waiter).isDelivered());
    EXPECT_THAT(keysAt(group),
                ::testing::ElementsAre("Control_L", "a", "Delete", "Control_L", "v", "Return"));
    EXPECT_TRUE(keysAt(other).empty());
}

// Openbox unmaps the windows of other workspaces and minimised ones; activating them brings
// them back, so foreground input reaches them. Sent events are not made for unmapped windows.
TEST_F(WindowManagerTest, WindowsOutOfSightAreThereForInputThatActivatesThem)
{
    const Window away = makeClient("qq", "QQ", "别处群");
    const Window minimised = makeClient("qq", "QQ", "最小化群");
    const Window here = makeClient("editor", "Editor", "文档");
    ASSERT_TRUE(waitUntil([&] { return managed(away) && managed(minimised) && managed(here); }, 10s));
    constexpr long kSecondWorkspace = 1;
    constexpr long kSourcePager = 2;
    askWindowManager(away, "_NET_WM_DESKTOP", {kSecondWorkspace, kSourcePager});
    askWindowManager(minimised, "WM_CHANGE_STATE", {IconicState});
    const auto hidden = [&](Window w) {
        const std::optional<WindowInfo> info = desktop->window(w);
        return info ? info->hidden : WindowHidden::No;
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            return hidden(away) == WindowHidden::OtherWorkspace &&
                   hidden(minimised) == WindowHidden::Minimised;
        },
        10s));

    const std::vector<WindowInfo> windows = desktop->windows();
    struct Case {
        const char* name;
        InputMode mode;
        std::optional<WindowId> expected;
    };
    const Case cases[] = {
        {"别处群", InputMode::Foreground, away},
        {"别处群", InputMode::Background, std::nullopt},
        {"最小化群", InputMode::Foreground, minimised},
        {"最小化群", InputMode::Background, minimised},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QqGroupChannel::findGroupWindow(windows, c.name, "QQ", c.mode), c.expected)
            << c.name << (c.mode == InputMode::Foreground ? " foreground" : " background");
    }

    SimPlatform sim;
    ActivityLog log(sim.runtime.clock());
    QqChannelConfig config;
    config.desktop.qqInput = InputMode::Foreground;
    QqGroupChannel qq(*desktop, sim.clipboard, sim.shell, sim.processes, sim.dialog, log, config);
    ASSERT_EQ(qq.findGroupWindow("别处群"), away);
    SleepingWaiter waiter;
    ASSERT_TRUE(qq.putOnClipboard("好物"));
    keysAt(away);
    ASSERT_TRUE(qq.pasteAndSend(away, waiter).isDelivered());
    EXPECT_THAT(keysAt(away), ::testing::ElementsAre("Control_L", "a", "Delete", "Control_L", "v", "Return"));
    EXPECT_TRUE(desktop->window(away)->visible) << "its workspace is the current one now";
}

} // namespace
