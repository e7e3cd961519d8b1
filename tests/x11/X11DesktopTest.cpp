#include "platform/x11/X11Desktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr long kInputMask =
    ButtonPressMask | ButtonReleaseMask | PointerMotionMask | KeyPressMask | KeyReleaseMask;

// A second client on the desktop's display: it makes the windows, plays the window manager when
// asked, and reads what reaches its windows. Each test runs on a fresh X server.
class X11DesktopTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        desktop = X11Desktop::open();
        ASSERT_NE(desktop, nullptr) << "no X display";
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr);
        root = DefaultRootWindow(dpy);
        names[root] = "root";
    }

    void TearDown() override
    {
        if (dpy)
            XCloseDisplay(dpy);
    }

    Atom atom(const char* name) { return XInternAtom(dpy, name, False); }

    // A mapped window listening for the input in `events`.
    Window makeWindow(const std::string& name, Rect r, long events = kInputMask, Window parent = None,
                      unsigned int border = 0)
    {
        const Window w = XCreateSimpleWindow(dpy, parent == None ? root : parent, r.x, r.y, r.width, r.height,
                                             border, 0, 0);
        XSelectInput(dpy, w, events);
        XMapWindow(dpy, w);
        XSync(dpy, False);
        names[w] = name;
        return w;
    }

    Window makeClient(const std::string& name, const char* className, const std::string& netTitle, Rect r,
                      unsigned int border = 0)
    {
        const Window w = makeWindow(name, r, kInputMask, None, border);
        setClass(w, className);
        if (!netTitle.empty())
            setProperty(w, atom("_NET_WM_NAME"), atom("UTF8_STRING"), netTitle);
        XSync(dpy, False);
        return w;
    }

    void setClass(Window w, const char* className)
    {
        std::string instance = "instance";
        std::string cls = className;
        XClassHint hint{instance.data(), cls.data()};
        XSetClassHint(dpy, w, &hint);
    }

    void setProperty(Window w, Atom name, Atom type, const std::string& bytes)
    {
        XChangeProperty(dpy, w, name, type, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    }

    void setAtoms(Window w, Atom name, Atom type, std::vector<long> values)
    {
        XChangeProperty(dpy, w, name, type, 32, PropModeReplace,
                        reinterpret_cast<unsigned char*>(values.data()), static_cast<int>(values.size()));
    }

    // The events that reached this client so far, one line each.
    std::vector<std::string> received()
    {
        XSync(dpy, False);
        std::vector<std::string> lines;
        while (XPending(dpy)) {
            XEvent e;
            XNextEvent(dpy, &e);
            if (std::string line = describe(e); !line.empty())
                lines.push_back(line);
        }
        return lines;
    }

    std::string name(Window w) { return names.count(w) ? names[w] : w == None ? "none" : "other"; }

    std::string describe(XEvent& e)
    {
        const std::string sent = e.xany.send_event ? " sent" : "";
        switch (e.type) {
        case MotionNotify:
            return "motion " + name(e.xmotion.window) + at(e.xmotion.x, e.xmotion.y) + sent;
        case ButtonPress:
        case ButtonRelease:
            return (e.type == ButtonPress ? "press " : "release ") + name(e.xbutton.window) +
                   at(e.xbutton.x, e.xbutton.y) + " root" + at(e.xbutton.x_root, e.xbutton.y_root) + " sub " +
                   name(e.xbutton.subwindow) + " button " + std::to_string(e.xbutton.button) +
                   state(e.xbutton.state) + sent;
        case KeyPress:
        case KeyRelease:
            return (e.type == KeyPress ? "keydown " : "keyup ") + name(e.xkey.window) + " " +
                   XKeysymToString(XLookupKeysym(&e.xkey, 0)) + state(e.xkey.state) + sent;
        case ClientMessage: {
            char* type = XGetAtomName(dpy, e.xclient.message_type);
            std::string line = "message " + std::string(type) + " to " + name(e.xclient.window);
            XFree(type);
            return line;
        }
        default:
            return {};
        }
    }

    static std::string at(int x, int y) { return " (" + std::to_string(x) + "," + std::to_string(y) + ")"; }
    static std::string state(unsigned int s)
    {
        std::string text;
        if (s & ControlMask)
            text += " ctrl";
        if (s & Button1Mask)
            text += " button1";
        return text;
    }

    Point pointer()
    {
        Window r = None;
        Window child = None;
        Point p;
        Point in;
        unsigned int mask = 0;
        XQueryPointer(dpy, root, &r, &child, &p.x, &p.y, &in.x, &in.y, &mask);
        return p;
    }

    std::vector<WindowId> listed(const std::vector<Window>& ours)
    {
        std::vector<WindowId> ids;
        for (const WindowInfo& w : desktop->windows()) {
            if (std::find(ours.begin(), ours.end(), w.id) != ours.end())
                ids.push_back(w.id);
        }
        return ids;
    }

    std::unique_ptr<X11Desktop> desktop;
    Display* dpy = nullptr;
    Window root = None;
    std::map<Window, std::string> names;
};

void expectRect(const Rect& got, const Rect& want, const char* what)
{
    EXPECT_EQ(std::vector<int>({got.x, got.y, got.width, got.height}),
              std::vector<int>({want.x, want.y, want.width, want.height}))
        << what;
}

TEST(X11DesktopOpen, NoDisplayGivesNothing)
{
    EXPECT_EQ(X11Desktop::open(":4711"), nullptr);
}

TEST_F(X11DesktopTest, ListsTopLevelsTopmostFirstWithClassTitleAndRectangles)
{
    const Window qq = makeClient("qq", "TXGuiFoundation", "群1", {10, 20, 300, 200});
    makeWindow("inner", {5, 5, 50, 50}, 0, qq); // not a top-level
    // Only the old title property, in Latin-1, and a border around the client area.
    const Window old = makeClient("old", "WeChatMainWndForPC", "", {40, 60, 320, 240}, 2);
    setProperty(old, XA_WM_NAME, XA_STRING, "caf\xe9");
    const Window hidden = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    setClass(hidden, "ChatWnd");
    XSync(dpy, False);

    // A window never shown is nobody's to post into.
    EXPECT_EQ(listed({qq, old, hidden}), (std::vector<WindowId>{old, qq}));

    const std::optional<WindowInfo> q = desktop->window(qq);
    ASSERT_TRUE(q);
    EXPECT_EQ(q->className, "TXGuiFoundation");
    EXPECT_EQ(q->instanceName, "instance");
    EXPECT_EQ(q->title, "群1");
    expectRect(q->frame, {10, 20, 300, 200}, "frame");
    expectRect(q->client, {10, 20, 300, 200}, "client");
    EXPECT_TRUE(q->visible);

    const std::optional<WindowInfo> o = desktop->window(old);
    ASSERT_TRUE(o);
    EXPECT_EQ(o->className, "WeChatMainWndForPC");
    EXPECT_EQ(o->title, "café");
    expectRect(o->frame, {40, 60, 324, 244}, "frame with border");
    expectRect(o->client, {42, 62, 320, 240}, "client inside border");

    EXPECT_FALSE(desktop->window(hidden)->visible);
    EXPECT_EQ(desktop->lastError(), "");
}

TEST_F(X11DesktopTest, MoveAndActivateWithoutWindowManager)
{
    const Window a = makeClient("a", "TXGuiFoundation", "群1", {10, 20, 300, 200}, 1);
    const Window b = makeClient("b", "TXGuiFoundation", "群2", {50, 50, 300, 200});

    desktop->move(a, {0, 0});
    expectRect(desktop->window(a)->frame, {0, 0, 302, 202}, "moved frame");
    expectRect(desktop->window(a)->client, {1, 1, 300, 200}, "moved client");

    EXPECT_EQ(listed({a, b}), (std::vector<WindowId>{b, a}));
    EXPECT_FALSE(desktop->hasFocus(a));
    desktop->activate(a);
    EXPECT_EQ(listed({a, b}), (std::vector<WindowId>{a, b}));
    Window focus = None;
    int revert = 0;
    XGetInputFocus(dpy, &focus, &revert);
    EXPECT_EQ(focus, a);
    EXPECT_TRUE(desktop->hasFocus(a));
    EXPECT_FALSE(desktop->hasFocus(b));
    // The focus on a child of the window is in the window.
    const Window input = makeWindow("input", {5, 5, 50, 20}, kInputMask, b);
    XSetInputFocus(dpy, input, RevertToParent, CurrentTime);
    XSync(dpy, False);
    EXPECT_TRUE(desktop->hasFocus(b));
    EXPECT_EQ(desktop->inputProblem(InputMode::Foreground), std::nullopt);
}

// A window manager reparents clients into frames, marks them with WM_STATE and takes requests
// on the root; this test plays one.
TEST_F(X11DesktopTest, TalksToAWindowManagerAboutFramedClients)
{
    const Window check = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    setAtoms(check, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, {static_cast<long>(check)});
    setAtoms(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, {static_cast<long>(check)});
    setAtoms(root, atom("_NET_SUPPORTED"), XA_ATOM,
             {static_cast<long>(atom("_NET_MOVERESIZE_WINDOW")),
              static_cast<long>(atom("_NET_ACTIVE_WINDOW")), static_cast<long>(atom("_NET_CLOSE_WINDOW"))});
    XSelectInput(dpy, root, SubstructureRedirectMask | SubstructureNotifyMask);

    const Window frame = makeWindow("frame", {100, 50, 320, 240}, 0);
    const Window client = makeClient("client", "ChatWnd", "群3", {0, 0, 310, 210});
    XReparentWindow(dpy, client, frame, 5, 25);
    setAtoms(client, atom("WM_STATE"), atom("WM_STATE"), {NormalState, 0});
    XSync(dpy, False);
    received();

    EXPECT_EQ(listed({frame, client, check}), (std::vector<WindowId>{client}));
    const std::optional<WindowInfo> info = desktop->window(client);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->className, "ChatWnd");
    expectRect(info->frame, {100, 50, 320, 240}, "frame");
    expectRect(info->client, {105, 75, 310, 210}, "client");

    desktop->move(client, {0, 0});
    desktop->activate(client);
    EXPECT_FALSE(desktop->hasFocus(client)) << "the focus is the window manager's to give";
    desktop->close(client); // takes no WM_DELETE_WINDOW: the window manager closes it
    const std::vector<std::string> got = received();
    EXPECT_NE(std::find(got.begin(), got.end(), "message _NET_MOVERESIZE_WINDOW to client"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "message _NET_ACTIVE_WINDOW to client"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "message _NET_CLOSE_WINDOW to client"), got.end());
    // The frame stays where the window manager put it until it answers.
    ASSERT_TRUE(desktop->window(client));
    EXPECT_EQ(desktop->window(client)->frame.x, 100);
}

// The window manager's stacking list decides the order; minimised windows and those of other
// workspaces stay listed, windows hidden otherwise do not.
TEST_F(X11DesktopTest, ListsTheWindowManagersClientsInItsStackingOrder)
{
    const Window check = XCreateSimpleWindow(dpy, root, 0, 0, 1, 1, 0, 0, 0);
    setAtoms(check, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, {static_cast<long>(check)});
    setAtoms(root, atom("_NET_SUPPORTING_WM_CHECK"), XA_WINDOW, {static_cast<long>(check)});
    setAtoms(root, atom("_NET_SUPPORTED"), XA_ATOM, {static_cast<long>(atom("_NET_CLIENT_LIST_STACKING"))});
    const Window a = makeClient("a", "QQ", "群1", {0, 0, 200, 200});
    const Window b = makeClient("b", "QQ", "群2", {300, 0, 200, 200});
    const Window minimised = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    setAtoms(minimised, atom("WM_STATE"), atom("WM_STATE"), {IconicState, 0});
    const Window withdrawn = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    // Unmapped on another workspace, WM_STATE left normal (xfwm4, KWin, mutter); hidden by the
    // state only (_NET_WM_STATE_HIDDEN); and shown on every workspace.
    setAtoms(root, atom("_NET_CURRENT_DESKTOP"), XA_CARDINAL, {0});
    const Window away = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    setAtoms(away, atom("WM_STATE"), atom("WM_STATE"), {NormalState, 0});
    setAtoms(away, atom("_NET_WM_DESKTOP"), XA_CARDINAL, {1});
    const Window stateHidden = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    setAtoms(stateHidden, atom("_NET_WM_STATE"), XA_ATOM, {static_cast<long>(atom("_NET_WM_STATE_HIDDEN"))});
    const Window everywhere = XCreateSimpleWindow(dpy, root, 0, 0, 100, 100, 0, 0, 0);
    setAtoms(everywhere, atom("_NET_WM_DESKTOP"), XA_CARDINAL, {0xFFFFFFFF});
    // Bottom first, as the window manager keeps it: a over b, whatever the server's order.
    setAtoms(root, atom("_NET_CLIENT_LIST_STACKING"), XA_WINDOW,
             {static_cast<long>(everywhere), static_cast<long>(stateHidden), static_cast<long>(away),
              static_cast<long>(withdrawn), static_cast<long>(minimised), static_cast<long>(b),
              static_cast<long>(a)});
    XSync(dpy, False);

    EXPECT_EQ(listed({a, b, minimised, withdrawn, away, stateHidden, everywhere}),
              (std::vector<WindowId>{a, b, minimised, away, stateHidden}));
    EXPECT_FALSE(desktop->window(minimised)->visible);
    EXPECT_EQ(desktop->window(minimised)->hidden, WindowHidden::Minimised);
    EXPECT_EQ(desktop->window(away)->hidden, WindowHidden::OtherWorkspace);
    EXPECT_EQ(desktop->window(stateHidden)->hidden, WindowHidden::Minimised);
    EXPECT_EQ(desktop->window(a)->hidden, WindowHidden::No);
}

TEST_F(X11DesktopTest, CloseAsksTheWindowToCloseItself)
{
    const Window w = makeClient("w", "TXGuiFoundation", "群1", {10, 10, 200, 200});
    Atom protocols[] = {atom("WM_DELETE_WINDOW")};
    XSetWMProtocols(dpy, w, protocols, 1);
    XSync(dpy, False);

    desktop->close(w);
    XSync(dpy, False);
    XEvent e;
    ASSERT_TRUE(XCheckTypedWindowEvent(dpy, w, ClientMessage, &e));
    EXPECT_EQ(e.xclient.message_type, atom("WM_PROTOCOLS"));
    EXPECT_EQ(static_cast<Atom>(e.xclient.data.l[0]), atom("WM_DELETE_WINDOW"));
    EXPECT_TRUE(desktop->window(w)) << "closing is the window's own business";
}

TEST_F(X11DesktopTest, BackgroundClickReachesTheWindowUnderThePoint)
{
    const Window top = makeClient("top", "TXGuiFoundation", "群1", {100, 100, 400, 300});
    makeWindow("child", {50, 40, 100, 80}, kInputMask, top);
    makeWindow("deaf", {200, 40, 100, 80}, 0, top);
    const Window quiet = makeWindow("quiet", {0, 0, 50, 50}, 0);
    XSync(dpy, False);
    XWarpPointer(dpy, None, root, 0, 0, 0, 0, 600, 500);
    XSync(dpy, False);

    struct Case {
        Window window;
        Point point;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {top,
         {60, 50},
         {"motion child (10,10) sent", "press child (10,10) root (160,150) sub none button 1 sent",
          "release child (10,10) root (160,150) sub none button 1 button1 sent"}},
        {top,
         {5, 6},
         {"motion top (5,6) sent", "press top (5,6) root (105,106) sub none button 1 sent",
          "release top (5,6) root (105,106) sub none button 1 button1 sent"}},
        // Nobody listens on the child: the event goes on up, as the server would take it.
        {top,
         {210, 50},
         {"motion top (210,50) sent", "press top (210,50) root (310,150) sub deaf button 1 sent",
          "release top (210,50) root (310,150) sub deaf button 1 button1 sent"}},
        // Nobody listens at all: the program that made the window still gets it.
        {quiet,
         {7, 8},
         {"motion quiet (7,8) sent", "press quiet (7,8) root (7,8) sub none button 1 sent",
          "release quiet (7,8) root (7,8) sub none button 1 button1 sent"}},
    };
    for (const Case& c : cases) {
        desktop->backgroundClick(c.window, c.point);
        EXPECT_EQ(received(), c.want) << name(c.window) << at(c.point.x, c.point.y);
    }
    EXPECT_EQ(pointer().x, 600) << "the real cursor stays";
    EXPECT_EQ(desktop->lastError(), "");
}

TEST_F(X11DesktopTest, BackgroundKeysReachTheFocusInsideTheWindow)
{
    const Window top = makeClient("top", "TXGuiFoundation", "群1", {100, 100, 400, 300});
    const Window input = makeWindow("input", {10, 200, 300, 50}, kInputMask, top);
    const Window other = makeClient("other", "TXGuiFoundation", "群2", {600, 100, 200, 200});

    struct Case {
        Window focus;
        std::function<void()> act;
        std::vector<std::string> want;
    };
    const Case cases[] = {
        {other, [&] { desktop->backgroundPaste(top); }, {"keydown top v ctrl sent", "keyup top v ctrl sent"}},
        {input,
         [&] { desktop->backgroundPaste(top); },
         {"keydown input v ctrl sent", "keyup input v ctrl sent"}},
        {input,
         [&] { desktop->backgroundEnter(top); },
         {"keydown input Return sent", "keyup input Return sent"}},
        {top,
         [&] { desktop->pasteAndClear(top); },
         {"keydown top v ctrl sent", "keyup top v ctrl sent", "keydown top End sent", "keyup top End sent"}},
        {input,
         [&] {
             desktop->backgroundKeys(top, {Key::Control, Key::Enter});
         },
         {"keydown input Return ctrl sent", "keyup input Return ctrl sent"}},
        {input,
         [&] { desktop->backgroundKeys(top, {Key::Delete}); },
         {"keydown input Delete sent", "keyup input Delete sent"}},
    };
    for (const Case& c : cases) {
        XSetInputFocus(dpy, c.focus, RevertToParent, CurrentTime);
        received();
        c.act();
        EXPECT_EQ(received(), c.want) << "focus on " << name(c.focus);
    }
}

TEST_F(X11DesktopTest, ForegroundInputIsRealInput)
{
    ASSERT_TRUE(desktop->hasXTest());
    makeClient("w", "ChatWnd", "群1", {100, 100, 300, 200});

    desktop->moveCursor({20, 30});
    EXPECT_EQ(pointer().x, 20);
    EXPECT_EQ(pointer().y, 30);
    received();

    desktop->foregroundClick({150, 160});
    EXPECT_EQ(pointer().x, 150);
    const std::vector<std::string> click = received();
    ASSERT_GE(click.size(), 2u);
    EXPECT_EQ(click[click.size() - 2], "press w (50,60) root (150,160) sub none button 1");
    EXPECT_EQ(click.back(), "release w (50,60) root (150,160) sub none button 1 button1");

    // The focus follows the pointer on a bare server, so the keys go to the window under it.
    desktop->pressKeys({Key::Control, Key::V});
    EXPECT_EQ(received(), (std::vector<std::string>{"keydown w Control_L", "keydown w v ctrl",
                                                    "keyup w Control_L ctrl", "keyup w v"}));
    desktop->pressKeys({Key::Enter});
    desktop->pressKeys({Key::Shift, Key::A});
    desktop->pressKeys({Key::Backspace});
    desktop->pressKeys({Key::Delete});
    EXPECT_EQ(received(),
              (std::vector<std::string>{"keydown w Return", "keyup w Return", "keydown w Shift_L",
                                        "keydown w a", "keyup w Shift_L", "keyup w a", "keydown w BackSpace",
                                        "keyup w BackSpace", "keydown w Delete", "keyup w Delete"}));
}

TEST_F(X11DesktopTest, AVanishedWindowIsGoneAndHarmless)
{
    const Window gone = makeClient("gone", "TXGuiFoundation", "群1", {10, 10, 200, 200});
    const Window kept = makeClient("kept", "TXGuiFoundation", "群2", {300, 10, 200, 200});
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);

    EXPECT_FALSE(desktop->window(gone));
    EXPECT_NE(desktop->lastError().find("BadWindow"), std::string::npos) << desktop->lastError();
    const std::function<void()> calls[] = {
        [&] { desktop->move(gone, {0, 0}); },    [&] { desktop->close(gone); },
        [&] { desktop->activate(gone); },        [&] { desktop->backgroundClick(gone, {5, 5}); },
        [&] { desktop->backgroundPaste(gone); }, [&] { desktop->backgroundEnter(gone); },
        [&] { desktop->pasteAndClear(gone); },
    };
    for (const auto& call : calls) {
        call();
        EXPECT_NE(desktop->lastError(), "");
    }
    EXPECT_EQ(listed({gone, kept}), (std::vector<WindowId>{kept}));
    EXPECT_EQ(desktop->lastError(), "");
}

int g_othersErrors = 0;
int countError(Display*, XErrorEvent*)
{
    ++g_othersErrors;
    return 0;
}

// The program's other Xlib users keep their own error handling.
TEST_F(X11DesktopTest, ErrorsOfOtherConnectionsGoToTheirHandler)
{
    XSetErrorHandler(countError);
    const Window gone = makeClient("gone", "TXGuiFoundation", "群1", {10, 10, 200, 200});
    XDestroyWindow(dpy, gone);
    XSync(dpy, False);

    desktop->backgroundClick(gone, {1, 1});
    EXPECT_NE(desktop->lastError(), "");
    EXPECT_EQ(g_othersErrors, 0);

    XWindowAttributes a;
    XGetWindowAttributes(dpy, gone, &a);
    EXPECT_EQ(g_othersErrors, 1);
}

} // namespace

namespace {

// The server drops the desktop's connection (as when it ends): the program goes on, told once.
TEST_F(X11DesktopTest, ALostConnectionIsReportedOnceAndEndsNothing)
{
    const Window w = makeClient("w", "QQ", "群1", {10, 10, 200, 200});
    int lost = 0;
    desktop->onConnectionLost([&] { ++lost; });
    desktop->activate(w); // stamps the desktop's own window, which names its connection
    Window own = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(dpy, root, &parent, &parent, &children, &count));
    for (unsigned int i = 0; i < count; ++i) {
        int n = 0;
        Atom* properties = XListProperties(dpy, children[i], &n);
        for (int p = 0; p < n; ++p) {
            if (properties[p] == atom("_XUEDIAO_CLOCK"))
                own = children[i];
        }
        if (properties)
            XFree(properties);
    }
    if (children)
        XFree(children);
    ASSERT_NE(own, None);
    ASSERT_EQ(desktop->windows().size(), 1u);

    XKillClient(dpy, own);
    XSync(dpy, False);

    EXPECT_TRUE(desktop->windows().empty());
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(desktop->connectionLost());
    desktop->backgroundClick(w, {5, 5});
    EXPECT_EQ(desktop->window(w), std::nullopt);
    EXPECT_EQ(desktop->inputProblem(InputMode::Background), "与 X 服务器的连接已断开");
    EXPECT_EQ(lost, 1);
}

} // namespace
