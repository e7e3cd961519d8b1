/*
 * Checks that posting to a chat window in the background leaves the user's keyboard and focus
 * alone. A real Openbox manages two windows: the user's, and one of a ChatClient that takes the
 * focus on a click from its own thread. Each test opens a WindowInput session on the chat, types
 * as the user through XTest meanwhile, and then compares which keys reached which window and who
 * has the focus. Several X connections act at once, so the tests rely on XSync and polling to put
 * their steps in order.
 */
#include "channels/WindowInput.h"
#include "platform/x11/X11Desktop.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

// Last: Xlib's macros (None) would clash with names in the headers above.
#include "Openbox.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// Background input never waits.
class NoWaiter : public Waiter {
public:
    // Returns at once and reports that the wait ran to its end, so a session under test goes on
    // without delay.
    bool wait(std::int64_t) override { return true; }
    bool stopRequested() const override { return false; }
    // A default-made token has no stop state behind it, so a stop can never be signalled through
    // it.
    std::stop_token stopToken() const override { return {}; }
};

// A chat client as Chromium and Qt behave: it takes the keyboard focus when it is clicked, sent
// click or not, and acts on every key that reaches it. Runs on its own connection and thread.
class ChatClient {
public:
    // sent is true for events made with XSendEvent. Keys from XTest come from the server like
    // those of a real keyboard and leave it false, which is how the tests tell the program's keys
    // from the user's.
    struct KeyPressed {
        std::string key;
        bool sent = false;
    };

    // The thread starts last because loop() uses everything set up before it. From then on
    // m_display belongs to that thread until the destructor has joined it.
    ChatClient() : m_display(XOpenDisplay(nullptr))
    {
        const Window root = DefaultRootWindow(m_display);
        m_window = XCreateSimpleWindow(m_display, root, 100, 100, 400, 300, 0, 0, 0xffffff);
        char instance[] = "chat";
        char className[] = "ChatWnd";
        XClassHint hint{instance, className};
        XSetClassHint(m_display, m_window, &hint);
        XStoreName(m_display, m_window, "测试群");
        XWMHints hints{};
        hints.flags = InputHint;
        // Tells the window manager that it may give this window the focus itself.
        hints.input = True;
        XSetWMHints(m_display, m_window, &hints);
        XSelectInput(m_display, m_window, ButtonPressMask | KeyPressMask);
        m_quit = XInternAtom(m_display, "XD_TEST_QUIT", False);
        m_protocols = XInternAtom(m_display, "WM_PROTOCOLS", False);
        m_ping = XInternAtom(m_display, "_NET_WM_PING", False);
        XSetWMProtocols(m_display, m_window, &m_ping, 1);
        XMapWindow(m_display, m_window);
        // Makes the server handle the creation before window() hands the id to code on other
        // connections.
        XSync(m_display, False);
        m_thread = std::thread([this] { loop(); });
    }

    // The thread sits in XNextEvent, so it takes an event to end it. That event goes out on a
    // second connection because the thread is still using m_display, which is closed only after
    // the join.
    ~ChatClient()
    {
        XEvent quit{};
        quit.xclient.type = ClientMessage;
        quit.xclient.window = m_window;
        quit.xclient.message_type = m_quit;
        quit.xclient.format = 32;
        Display* other = XOpenDisplay(nullptr);
        // With an empty event mask the event goes to the client that created the window, whatever
        // it has selected. Closing the connection next also flushes the request.
        XSendEvent(other, m_window, False, NoEventMask, &quit);
        XCloseDisplay(other);
        m_thread.join();
        XCloseDisplay(m_display);
    }

    Window window() const { return m_window; }

    // A busy client: a click waits to be handled until go().
    void hold()
    {
        // Once a click is pending, go() has to follow before the object ends: a held loop does not
        // get to the quit event, and the destructor would wait in join.
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void go()
    {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        // Notified after the lock is released, so the woken thread can take the mutex right away.
        m_going.notify_all();
    }

    std::vector<KeyPressed> keys() const
    {
        // Returns a copy made under the lock, so a test can go through the keys while the thread
        // adds more.
        std::lock_guard lock(m_mutex);
        return m_keys;
    }
    int clicks() const
    {
        std::lock_guard lock(m_mutex);
        return m_clicks;
    }

private:
    void loop()
    {
        for (;;) {
            XEvent e;
            XNextEvent(m_display, &e);
            if (e.type == ClientMessage && e.xclient.message_type == m_quit)
                return;
            // Held for the rest of the round, because held state, keys and clicks are shared with
            // the test's thread.
            std::unique_lock lock(m_mutex);
            if (e.type == ClientMessage && e.xclient.message_type == m_protocols &&
                static_cast<Atom>(e.xclient.data.l[0]) == m_ping) {
                // A ping is answered by sending the same event back to the root window, with the
                // window field changed to the root, as EWMH lays down.
                e.xclient.window = DefaultRootWindow(m_display);
                XSendEvent(m_display, e.xclient.window, False,
                           SubstructureNotifyMask | SubstructureRedirectMask, &e);
                XFlush(m_display);
            } else if (e.type == ButtonPress) {
                // The wait gives the mutex up while it sleeps; go(), keys() and clicks() would
                // otherwise block during a held click.
                m_going.wait(lock, [&] { return !m_held; });
                // Uses the click's own time, since the server ignores a focus request older than
                // the last focus change.
                XSetInputFocus(m_display, m_window, RevertToParent, e.xbutton.time);
                // The focus request is through before the click is counted, so a test that sees
                // clicks() == 1 knows that the client has already taken the focus.
                XSync(m_display, False);
                ++m_clicks;
            } else if (e.type == KeyPress) {
                // Index 0 is the key without modifiers, so a Ctrl+V is recorded as "v".
                m_keys.push_back({XKeysymToString(XLookupKeysym(&e.xkey, 0)), e.xkey.send_event == True});
            }
        }
    }

    Display* m_display;
    Window m_window = None;
    Atom m_quit = None;
    Atom m_protocols = None;
    Atom m_ping = None;
    // Guards m_held, m_keys and m_clicks.
    mutable std::mutex m_mutex;
    std::condition_variable m_going;
    bool m_held = false;
    std::vector<KeyPressed> m_keys;
    int m_clicks = 0;
    std::thread m_thread;
};

// Openbox, the user's window with the focus, a chat window beside it, and the user's keyboard
// (XTest on a connection of its own).
class FocusTest : public ::testing::Test {
protected:
    // The windows are mapped once Openbox is running, because managed() looks for them in its
    // client list. The user's window is activated only when both are managed, so that neither
    // still has its first focus to come.
    void SetUp() override
    {
        fs::create_directories(m_home);
        dpy = XOpenDisplay(nullptr);
        ASSERT_NE(dpy, nullptr) << "no X display";
        keyboard = XOpenDisplay(nullptr);
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(keyboard, &event, &error, &major, &minor));
        root = DefaultRootWindow(dpy);
        m_openbox = std::make_unique<Openbox>(m_home.string());
        ASSERT_TRUE(m_openbox->ready()) << "openbox did not start (is it installed?)";
        desktop = X11Desktop::open();
        ASSERT_NE(desktop, nullptr);

        chat = std::make_unique<ChatClient>();
        user = XCreateSimpleWindow(dpy, root, 600, 100, 300, 200, 0, 0, 0xffffff);
        XStoreName(dpy, user, "editor");
        XSelectInput(dpy, user, KeyPressMask);
        XMapWindow(dpy, user);
        XSync(dpy, False);
        ASSERT_TRUE(waitUntil([&] { return managed(chat->window()) && managed(user); }, 10s));
        desktop->activate(user);
        // Openbox focuses each new window as it manages it, maybe after it lists it: the user's
        // window may have the focus before the request is handled, which would then come late.
        ASSERT_TRUE(wmCaughtUp()) << "openbox answers a request";
        ASSERT_TRUE(waitUntil([&] { return focus() == user; }, 10s)) << "the user's window has the focus";
    }

    // Also runs after a failed SetUp, when some of these are still null. The chat goes first, as
    // its thread needs the display, and Openbox ends before the directory with its settings and
    // log is removed.
    void TearDown() override
    {
        chat.reset();
        desktop.reset();
        m_openbox.reset();
        if (keyboard)
            XCloseDisplay(keyboard);
        if (dpy)
            XCloseDisplay(dpy);
        fs::remove_all(m_home);
    }

    bool managed(Window w)
    {
        const std::vector<Window> clients = m_openbox->clients();
        XWindowAttributes a;
        // A window is viewable only if its ancestors are mapped too, so this also waits for the
        // frame around it.
        return std::find(clients.begin(), clients.end(), w) != clients.end() &&
               XGetWindowAttributes(dpy, w, &a) && a.map_state == IsViewable;
    }

    // Openbox handles requests in turn: once it answered one, it has handled those sent before.
    bool wmCaughtUp()
    {
        // The probe is never mapped: EWMH lets a client ask for the frame extents of an unmapped
        // window, and the window manager answers by setting a property on it.
        const Window probe = XCreateSimpleWindow(dpy, root, 0, 0, 10, 10, 0, 0, 0);
        const Atom extents = XInternAtom(dpy, "_NET_FRAME_EXTENTS", False);
        // Selected before the request is sent, so the answer cannot arrive unnoticed.
        XSelectInput(dpy, probe, PropertyChangeMask);
        XEvent request{};
        request.xclient.type = ClientMessage;
        request.xclient.window = probe;
        request.xclient.message_type = XInternAtom(dpy, "_NET_REQUEST_FRAME_EXTENTS", False);
        request.xclient.format = 32;
        XSendEvent(dpy, root, False, SubstructureNotifyMask | SubstructureRedirectMask, &request);
        XSync(dpy, False);
        const bool answered = waitUntil(
            [&] {
                XEvent e;
                // Takes only the probe's property events from the queue; the user's key presses on
                // the same connection stay there for readUserKeys.
                while (XCheckTypedWindowEvent(dpy, probe, PropertyNotify, &e)) {
                    if (e.xproperty.atom == extents)
                        return true;
                }
                return false;
            },
            10s);
        XDestroyWindow(dpy, probe);
        XSync(dpy, False);
        return answered;
    }

    // Asks the server which window has the focus now, whereas activeWindow() reads what the window
    // manager has announced; the two can differ for a moment.
    Window focus()
    {
        Window w = None;
        int revert = 0;
        XGetInputFocus(dpy, &w, &revert);
        return w;
    }

    Window activeWindow()
    {
        Atom type = None;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        Window active = None;
        if (XGetWindowProperty(dpy, root, XInternAtom(dpy, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            active = static_cast<Window>(*reinterpret_cast<const unsigned long*>(data));
        if (data)
            XFree(data);
        return active;
    }

    // The user types: real key presses, handled by the server before this returns.
    void type(const std::vector<KeySym>& keys)
    {
        for (const KeySym key : keys) {
            // No modifier is pressed, so this suits only keys that need no Shift.
            const KeyCode code = XKeysymToKeycode(keyboard, key);
            XTestFakeKeyEvent(keyboard, code, True, CurrentTime);
            XTestFakeKeyEvent(keyboard, code, False, CurrentTime);
        }
        XSync(keyboard, False);
    }

    // The keys that reached the user's window so far, added to typed.
    void readUserKeys(std::vector<std::string>& typed)
    {
        // Brings in events the server has already sent. Reading removes them from the queue, which
        // is why the callers gather them in one vector across polls.
        XSync(dpy, False);
        XEvent e;
        while (XCheckWindowEvent(dpy, user, KeyPressMask, &e))
            typed.emplace_back(XKeysymToString(XLookupKeysym(&e.xkey, 0)));
    }

    bool chatGot(const std::string& key)
    {
        for (const ChatClient::KeyPressed& k : chat->keys()) {
            if (k.key == key)
                return true;
        }
        return false;
    }

    // The sent click reached the chat and it took the focus.
    void clickIntoChat(WindowInput& input)
    {
        // ASSERT leaves only this helper, not the test that called it. The count of 1 below allows
        // one use for each chat.
        ASSERT_TRUE(input.click({50, 250}));
        ASSERT_TRUE(waitUntil([&] { return chat->clicks() == 1 && focus() == chat->window(); }, 10s))
            << "the chat takes the focus on a sent click";
    }

    Display* dpy = nullptr;
    Display* keyboard = nullptr;
    Window root = None;
    Window user = None;
    std::unique_ptr<X11Desktop> desktop;
    std::unique_ptr<ChatClient> chat;
    NoWaiter waiter;

private:
    fs::path m_home = fs::temp_directory_path() / ("xd-focus-" + std::to_string(::getpid()));
    std::unique_ptr<Openbox> m_openbox;
};

TEST_F(FocusTest, TheUserKeepsKeysAndFocusWhileAGroupIsPosted)
{
    {
        // The session ends with this block, and the checks after it look at what its end gives
        // back.
        WindowInput input(*desktop, InputMode::Background, chat->window());
        ASSERT_EQ(input.begin(waiter), WindowInput::Start::Ready);
        clickIntoChat(input);
        // The chat has the focus at this point, so without the session's hold on the keyboard
        // these keys would land in it.
        type({XK_q, XK_w});
        ASSERT_TRUE(input.paste());
        type({XK_e});
        ASSERT_TRUE(input.enter());
        // Keys are handled in order, so once Return is there the pasted "v" has been recorded as
        // well.
        ASSERT_TRUE(waitUntil([&] { return chatGot("Return"); }, 10s));
    }

    // Only the program's keys reached the chat, all of them sent.
    std::vector<std::string> chatKeys;
    for (const ChatClient::KeyPressed& k : chat->keys()) {
        chatKeys.push_back(k.key);
        EXPECT_TRUE(k.sent) << k.key << " came from the real keyboard";
    }
    // The paste shows up as a lone "v": no key event for Control itself reaches the chat.
    EXPECT_EQ(chatKeys, (std::vector<std::string>{"v", "Return"}));

    EXPECT_EQ(focus(), user) << "the focus is given back at once";
    // The focus above is checked without a wait, but Openbox updates the active window in its own
    // time, so this is polled.
    EXPECT_TRUE(waitUntil([&] { return activeWindow() == user && focus() == user; }, 10s))
        << "the window manager has the user's window active again";
    // What the user typed meanwhile reaches the user's window, in order.
    std::vector<std::string> typed;
    EXPECT_TRUE(waitUntil(
        [&] {
            readUserKeys(typed);
            return typed.size() >= 3;
        },
        10s));
    // The wait ends at three or more keys, so the exact comparison also catches a key delivered
    // twice.
    EXPECT_EQ(typed, (std::vector<std::string>{"q", "w", "e"}));

    // Afterwards the keyboard is the user's again.
    type({XK_z});
    EXPECT_TRUE(waitUntil(
        [&] {
            readUserKeys(typed);
            return typed.size() >= 4;
        },
        10s));
    EXPECT_EQ(typed, (std::vector<std::string>{"q", "w", "e", "z"}));
    EXPECT_FALSE(chatGot("z"));
    EXPECT_EQ(desktop->lastError(), "");
}

TEST_F(FocusTest, AClientThatTakesTheFocusLateGivesItBackToo)
{
    // Held before the click is sent, so the chat still has the click to handle when "q" is typed.
    chat->hold();
    {
        WindowInput input(*desktop, InputMode::Background, chat->window());
        ASSERT_EQ(input.begin(waiter), WindowInput::Start::Ready);
        ASSERT_TRUE(input.click({50, 250}));
        type({XK_q});
        chat->go();
    }
    // The count goes up only after the client's focus request is through, so the focus can be
    // checked next without another wait.
    ASSERT_TRUE(waitUntil([&] { return chat->clicks() == 1; }, 10s));
    EXPECT_EQ(focus(), user) << "the focus the chat took on the click was given back";
    type({XK_z});
    std::vector<std::string> typed;
    EXPECT_TRUE(waitUntil(
        [&] {
            readUserKeys(typed);
            return typed.size() >= 2;
        },
        10s));
    EXPECT_EQ(typed, (std::vector<std::string>{"q", "z"}));
    EXPECT_TRUE(chat->keys().empty());
}

TEST_F(FocusTest, KeysTypedWhileTheUsersWindowWentNeverReachTheChat)
{
    {
        WindowInput input(*desktop, InputMode::Background, chat->window());
        ASSERT_EQ(input.begin(waiter), WindowInput::Start::Ready);
        clickIntoChat(input);
        type({XK_q});
        // The session now has a held "q" and no window to return it or the focus to.
        XDestroyWindow(dpy, user);
        XSync(dpy, False);
        ASSERT_TRUE(input.enter());
        ASSERT_TRUE(waitUntil([&] { return chatGot("Return"); }, 10s));
    }
    // Looks for the number of the SetInputFocus request in the error text, so an error from
    // another request does not fail this check.
    EXPECT_EQ(desktop->lastError().find("request " + std::to_string(X_SetInputFocus) + ","),
              std::string::npos)
        << "no focus set on a window that is gone: " << desktop->lastError();
    EXPECT_FALSE(chatGot("q")) << "keys held back are not handed to the chat";
}

TEST_F(FocusTest, AKeyboardHeldByAnotherProgramRefusesTheInput)
{
    Display* menu = XOpenDisplay(nullptr);
    // The server lets one client at a time grab the keyboard, so this separate connection stands
    // in for an open menu of another program.
    ASSERT_EQ(XGrabKeyboard(menu, DefaultRootWindow(menu), False, GrabModeAsync, GrabModeAsync, CurrentTime),
              GrabSuccess);
    XSync(menu, False);
    {
        WindowInput input(*desktop, InputMode::Background, chat->window());
        EXPECT_EQ(input.begin(waiter), WindowInput::Start::Refused);
        ASSERT_TRUE(input.refusal());
        EXPECT_NE(input.refusal()->find("前台模式"), std::string::npos) << *input.refusal();
    }
    XUngrabKeyboard(menu, CurrentTime);
    XCloseDisplay(menu);

    // A refused session holds nothing: the keyboard is free, and the next group may go.
    EXPECT_EQ(XGrabKeyboard(dpy, root, False, GrabModeAsync, GrabModeAsync, CurrentTime), GrabSuccess);
    // Released before the next session begins, or the test's own grab would get it refused.
    XUngrabKeyboard(dpy, CurrentTime);
    // The release is only buffered until now, and the session asks on another connection that
    // could otherwise be served first.
    XSync(dpy, False);
    WindowInput next(*desktop, InputMode::Background, chat->window());
    EXPECT_EQ(next.begin(waiter), WindowInput::Start::Ready);
    // Beginning a session does not move the focus by itself; in these tests the chat takes it on a
    // click.
    EXPECT_EQ(focus(), user);
}

} // namespace
