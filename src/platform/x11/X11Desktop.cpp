#include "platform/x11/X11Desktop.h"

#include "platform/x11/X11Connection.h"
#include "platform/x11/X11ErrorTrap.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <poll.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <tuple>
#include <utility>

namespace {

// Window trees are shallow; the limits only guard against a tree that changes under the walk.
constexpr int kMaxDepth = 64;
// How deep a window manager may bury the client window in its frame.
constexpr int kMaxClientDepth = 3;
// EWMH requests name their source; "pager" requests are honoured without focus-stealing checks.
constexpr long kSourcePager = 2;
constexpr long kWmRequestMask = SubstructureRedirectMask | SubstructureNotifyMask;

// Indexed by Key.
constexpr std::array<KeySym, 7> kKeySyms = {XK_Control_L, XK_Shift_L,   XK_a,     XK_v,
                                            XK_Return,    XK_BackSpace, XK_Delete};

// A window an input event passes on its way up, with the event's point in that window.
struct Hop {
    Window window = None;
    int x = 0;
    int y = 0;
    Window subwindow = None; // the child on the way, None for the window the event starts in
};

struct Input {
    Window root = None;
    Time time = CurrentTime;
    int xRoot = 0;
    int yRoot = 0;
    unsigned int state = 0;
    unsigned int detail = 0; // the button or keycode
};

std::optional<XWindowAttributes> attributes(const X11Connection& x, Window window)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(x.display(), window, &a))
        return std::nullopt;
    return a;
}

// The child of the root that holds the window; None for the root and for a window that is gone.
Window topLevelOf(const X11Connection& x, Window window)
{
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Window parent = x.parent(window);
        if (parent == None)
            return None;
        if (parent == x.root())
            return window;
        window = parent;
    }
    return None;
}

// The client window a top-level stands for: the first window in it (breadth first) that carries
// WM_STATE, which a window manager sets on the windows it manages; the top-level itself when
// none does, as without a window manager.
Window clientOf(const X11Connection& x, Window top)
{
    std::vector<Window> level{top};
    for (int depth = 0; depth <= kMaxClientDepth && !level.empty(); ++depth) {
        std::vector<Window> next;
        for (const Window w : level) {
            if (x.hasProperty(w, x.atoms().wmState))
                return w;
            for (const Window child : x.children(w))
                next.push_back(child);
        }
        level = std::move(next);
    }
    return top;
}

// WM_CLASS: the instance and the class name.
std::pair<std::string, std::string> classOf(const X11Connection& x, Window window)
{
    XClassHint hint{};
    if (!XGetClassHint(x.display(), window, &hint))
        return {};
    std::pair<std::string, std::string> names{hint.res_name ? hint.res_name : "",
                                              hint.res_class ? hint.res_class : ""};
    if (hint.res_name)
        XFree(hint.res_name);
    if (hint.res_class)
        XFree(hint.res_class);
    return names;
}

// Minimised by the window manager (ICCCM's WM_STATE).
bool iconic(const X11Connection& x, Window window)
{
    const std::optional<X11Connection::Property> state = x.property(window, x.atoms().wmState);
    return state && !state->values.empty() && state->values.front() == IconicState;
}

// The first 32-bit item of a property (Xlib may hand it sign-extended in a long).
std::optional<std::uint32_t> cardinal(const X11Connection& x, Window window, Atom name)
{
    const std::optional<X11Connection::Property> p = x.property(window, name);
    if (!p || p->format != 32 || p->values.empty())
        return std::nullopt;
    return static_cast<std::uint32_t>(p->values.front());
}

// Why the window manager keeps a window it manages unmapped. Window managers mark minimised
// windows with WM_STATE IconicState or _NET_WM_STATE_HIDDEN, and keep the windows of other
// workspaces unmapped with their _NET_WM_DESKTOP (0xFFFFFFFF: every workspace) differing from
// _NET_CURRENT_DESKTOP (openbox, xfwm4 and KWin alike).
WindowHidden hiddenBy(const X11Connection& x, Window client)
{
    constexpr std::uint32_t kAllDesktops = 0xFFFFFFFF;
    // First: some mark the windows of other workspaces minimised too (openbox).
    const std::optional<unsigned long> desktop = cardinal(x, client, x.atoms().netWmDesktop);
    const std::optional<unsigned long> current = cardinal(x, x.root(), x.atoms().netCurrentDesktop);
    if (desktop && current && *desktop != kAllDesktops && *desktop != *current)
        return WindowHidden::OtherWorkspace;
    if (iconic(x, client))
        return WindowHidden::Minimised;
    if (const std::optional<X11Connection::Property> state = x.property(client, x.atoms().netWmState)) {
        for (const unsigned long atom : state->values) {
            if (atom == x.atoms().netWmStateHidden)
                return WindowHidden::Minimised;
        }
    }
    return WindowHidden::No;
}

std::string titleOf(const X11Connection& x, Window window)
{
    if (std::optional<std::string> title = x.text(window, x.atoms().netWmName))
        return *title;
    return x.text(window, XA_WM_NAME).value_or("");
}

std::optional<WindowInfo> describe(const X11Connection& x, Window client)
{
    const std::optional<XWindowAttributes> c = attributes(x, client);
    const Window top = c ? topLevelOf(x, client) : None;
    const std::optional<XWindowAttributes> t = top == client ? c : attributes(x, top);
    if (top == None || !t)
        return std::nullopt;
    int clientX = 0;
    int clientY = 0;
    Window child = None;
    if (!XTranslateCoordinates(x.display(), client, x.root(), 0, 0, &clientX, &clientY, &child))
        return std::nullopt;
    WindowInfo info;
    info.id = client;
    std::tie(info.instanceName, info.className) = classOf(x, client);
    info.title = titleOf(x, client);
    info.frame = {t->x, t->y, t->width + 2 * t->border_width, t->height + 2 * t->border_width};
    info.client = {clientX, clientY, c->width, c->height};
    info.visible = c->map_state == IsViewable;
    if (!info.visible)
        info.hidden = hiddenBy(x, client);
    return info;
}

// Whether a window manager runs and announces the EWMH feature. The check window must name
// itself, or the announcement is left over from a window manager that is gone.
bool wmSupports(const X11Connection& x, Atom feature)
{
    const std::optional<X11Connection::Property> check = x.property(x.root(), x.atoms().netSupportingWmCheck);
    if (!check || check->values.empty())
        return false;
    const std::optional<X11Connection::Property> self =
        x.property(check->values.front(), x.atoms().netSupportingWmCheck);
    if (!self || self->values.empty() || self->values.front() != check->values.front())
        return false;
    const std::optional<X11Connection::Property> supported = x.property(x.root(), x.atoms().netSupported);
    if (!supported)
        return false;
    for (const unsigned long atom : supported->values) {
        if (atom == feature)
            return true;
    }
    return false;
}

bool takesDeleteWindow(const X11Connection& x, Window window)
{
    const std::optional<X11Connection::Property> protocols = x.property(window, x.atoms().wmProtocols);
    if (!protocols)
        return false;
    for (const unsigned long atom : protocols->values) {
        if (atom == x.atoms().wmDeleteWindow)
            return true;
    }
    return false;
}

// From the deepest window under a point of the target up to the target, deepest first.
std::vector<Hop> pathUnder(const X11Connection& x, Window target, Point point)
{
    std::vector<Hop> down{{target, point.x, point.y, None}};
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const Hop here = down.back();
        int childX = 0;
        int childY = 0;
        Window child = None;
        if (!XTranslateCoordinates(x.display(), here.window, here.window, here.x, here.y, &childX, &childY,
                                   &child) ||
            child == None)
            break;
        Window ignored = None;
        XTranslateCoordinates(x.display(), here.window, child, here.x, here.y, &childX, &childY, &ignored);
        down.back().subwindow = child;
        down.push_back({child, childX, childY, None});
    }
    return {down.rbegin(), down.rend()};
}

// From the window that has the keyboard focus up to the target, when the focus is inside it;
// else the target alone.
std::vector<Hop> pathFromFocus(const X11Connection& x, Window target)
{
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display(), &focus, &revert);
    std::vector<Hop> up;
    Window below = None;
    for (Window w = focus; w != None && w != PointerRoot && up.size() < kMaxDepth; w = x.parent(w)) {
        int atX = 0;
        int atY = 0;
        Window child = None;
        XTranslateCoordinates(x.display(), focus, w, 0, 0, &atX, &atY, &child);
        up.push_back({w, atX, atY, below});
        if (w == target)
            return up;
        below = w;
    }
    return {{target, 0, 0, None}};
}

long maskOf(int type)
{
    switch (type) {
    case MotionNotify:
        return PointerMotionMask;
    case ButtonPress:
        return ButtonPressMask;
    case ButtonRelease:
        return ButtonReleaseMask;
    case KeyPress:
        return KeyPressMask;
    default:
        return KeyReleaseMask;
    }
}

template <class Event> void fill(Event& e, int type, const Hop& hop, const Input& in)
{
    e.type = type;
    e.window = hop.window;
    e.root = in.root;
    e.subwindow = hop.subwindow;
    e.time = in.time;
    e.x = hop.x;
    e.y = hop.y;
    e.x_root = in.xRoot;
    e.y_root = in.yRoot;
    e.state = in.state;
    e.same_screen = True;
}

XEvent makeEvent(int type, const Hop& hop, const Input& in)
{
    XEvent event{};
    if (type == MotionNotify) {
        fill(event.xmotion, type, hop, in);
        event.xmotion.is_hint = NotifyNormal;
    } else if (type == ButtonPress || type == ButtonRelease) {
        fill(event.xbutton, type, hop, in);
        event.xbutton.button = in.detail;
    } else {
        fill(event.xkey, type, hop, in);
        event.xkey.keycode = in.detail;
    }
    return event;
}

// Sends the event along the path as the server propagates input: to the clients listening for
// it on the first window of the path that has any, unless a window below it stops propagation.
// When no window on the path listens, the event goes to the client that made the deepest one,
// which may still read it (toolkits that take the pointer through XInput2 select no core events).
void send(const X11Connection& x, const std::vector<Hop>& path, int type, const Input& in)
{
    const long mask = maskOf(type);
    const Hop* to = &path.front();
    long listeners = 0;
    for (const Hop& hop : path) {
        const std::optional<XWindowAttributes> a = attributes(x, hop.window);
        if (!a)
            return;
        if (a->all_event_masks & mask) {
            to = &hop;
            listeners = mask;
            break;
        }
        if (a->do_not_propagate_mask & mask)
            return;
    }
    XEvent event = makeEvent(type, *to, in);
    XSendEvent(x.display(), to->window, False, listeners, &event);
}

Point rootPoint(const X11Connection& x, Window window, Point point)
{
    Point result;
    Window child = None;
    XTranslateCoordinates(x.display(), window, x.root(), point.x, point.y, &result.x, &result.y, &child);
    return result;
}

void sendKey(X11Connection& x, Window target, KeySym sym, unsigned int state)
{
    const KeyCode code = XKeysymToKeycode(x.display(), sym);
    if (code == 0)
        return;
    const std::vector<Hop> path = pathFromFocus(x, target);
    const Point at = rootPoint(x, path.front().window, {});
    for (const int type : {KeyPress, KeyRelease})
        send(x, path, type, {x.root(), x.nextTime(), at.x, at.y, state, code});
}

// The client windows, topmost first: as the window manager lists them when it keeps
// _NET_CLIENT_LIST_STACKING, else found by walking the root's children into their frames.
std::vector<Window> clientsTopmostFirst(const X11Connection& x)
{
    std::vector<Window> clients;
    if (wmSupports(x, x.atoms().netClientListStacking)) {
        if (const std::optional<X11Connection::Property> list =
                x.property(x.root(), x.atoms().netClientListStacking);
            list && list->format == 32) {
            for (auto it = list->values.rbegin(); it != list->values.rend(); ++it)
                clients.push_back(static_cast<Window>(*it));
            return clients;
        }
    }
    const std::vector<Window> tops = x.children(x.root());
    for (auto top = tops.rbegin(); top != tops.rend(); ++top) {
        if (*top != x.clockWindow())
            clients.push_back(clientOf(x, *top));
    }
    return clients;
}

// A window one could post into: shown, or kept out of sight by the window manager (minimised,
// or on another workspace), which brings it back when it is activated. Other unmapped windows
// are hidden by their program or left over (toolkits keep closed windows around).
bool listable(const X11Connection& x, Window client)
{
    const std::optional<XWindowAttributes> a = attributes(x, client);
    if (!a)
        return false;
    return a->map_state != IsUnmapped || hiddenBy(x, client) != WindowHidden::No;
}

// The top-level (the root's child) that holds the window; None for none.
Window frameOf(const X11Connection& x, Window window)
{
    return window == None || window == PointerRoot ? None : topLevelOf(x, window);
}

bool viewable(const X11Connection& x, Window window)
{
    const std::optional<XWindowAttributes> a = attributes(x, window);
    return a && a->map_state == IsViewable;
}

// The window manager's active window; None without a window manager that keeps one.
Window activeWindow(const X11Connection& x)
{
    if (!wmSupports(x, x.atoms().netActiveWindow))
        return None;
    const std::optional<X11Connection::Property> active = x.property(x.root(), x.atoms().netActiveWindow);
    if (!active || active->format != 32 || active->values.empty())
        return None;
    return static_cast<Window>(active->values.front());
}

std::string grabRefusal(int status)
{
    const char* why = status == AlreadyGrabbed    ? "AlreadyGrabbed"
                      : status == GrabFrozen      ? "GrabFrozen"
                      : status == GrabNotViewable ? "GrabNotViewable"
                                                  : "GrabInvalidTime";
    return std::string("键盘正被另一个程序占用（") + why +
           "），后台输入挡不住用户的按键，不发送：这个客户端需要前台模式";
}

bool takesPing(const X11Connection& x, Window window)
{
    const std::optional<X11Connection::Property> protocols = x.property(window, x.atoms().wmProtocols);
    if (!protocols)
        return false;
    for (const unsigned long atom : protocols->values) {
        if (atom == x.atoms().netWmPing)
            return true;
    }
    return false;
}

// Waits until the client of the window has handled every event sent to it so far, and so made
// the requests they led to (taking the focus on a click): a _NET_WM_PING is answered in turn.
// Clients that take no pings are not waited for; one that does not answer is given up on.
void awaitClient(X11Connection& x, Window window)
{
    constexpr auto kLongest = std::chrono::milliseconds(1000);
    if (!takesPing(x, window))
        return;
    // The answer goes to the root, for the clients that listen to its children's structure.
    XSelectInput(x.display(), x.root(), SubstructureNotifyMask);
    const auto time = static_cast<long>(x.nextTime());
    x.sendMessage(window, window, x.atoms().wmProtocols,
                  {static_cast<long>(x.atoms().netWmPing), time, static_cast<long>(window), 0, 0},
                  NoEventMask);
    XFlush(x.display());
    const auto until = std::chrono::steady_clock::now() + kLongest;
    for (bool answered = false; !answered && !x.lost();) {
        XEvent event;
        while (!answered && XCheckTypedWindowEvent(x.display(), x.root(), ClientMessage, &event)) {
            const XClientMessageEvent& m = event.xclient;
            answered = m.message_type == x.atoms().wmProtocols && m.format == 32 &&
                       static_cast<Atom>(m.data.l[0]) == x.atoms().netWmPing && m.data.l[1] == time &&
                       static_cast<Window>(m.data.l[2]) == window;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (answered || left.count() <= 0)
            break;
        pollfd fd{ConnectionNumber(x.display()), POLLIN, 0};
        if (XPending(x.display()) == 0)
            ::poll(&fd, 1, static_cast<int>(left.count()));
    }
    XSelectInput(x.display(), x.root(), NoEventMask);
    XSync(x.display(), False);
    // What else came from the root meanwhile is nobody's business here.
    XEvent event;
    while (XCheckMaskEvent(x.display(), SubstructureNotifyMask, &event) ||
           XCheckTypedWindowEvent(x.display(), x.root(), ClientMessage, &event)) {
    }
}

// Hands keys the user typed while the keyboard was held to the window that has the focus now, as
// the server would have delivered them: to the window under the pointer when that lies inside
// the focus window, else to the focus window. None of them goes into the avoided frame.
void replayKeys(X11Connection& x, const std::vector<XKeyEvent>& keys, Window avoidFrame)
{
    if (keys.empty())
        return;
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display(), &focus, &revert);
    if (focus == None)
        return;
    const Window within = focus == PointerRoot ? x.root() : focus;
    for (const XKeyEvent& key : keys) {
        Point at;
        Window child = None;
        XTranslateCoordinates(x.display(), x.root(), within, key.x_root, key.y_root, &at.x, &at.y, &child);
        const std::vector<Hop> path = pathUnder(x, within, at);
        if (path.front().window == x.root() ||
            (avoidFrame != None && frameOf(x, path.front().window) == avoidFrame))
            continue;
        send(x, path, key.type,
             {x.root(), key.time, key.x_root, key.y_root, key.state, static_cast<unsigned int>(key.keycode)});
    }
}

} // namespace

struct X11Desktop::Session {
    Window target = None;
    Window focus = None; // the keyboard focus before, with its revert_to
    int revert = RevertToParent;
    Window active = None; // the window manager's active window before
};

std::unique_ptr<X11Desktop> X11Desktop::open(const std::string& displayName)
{
    std::unique_ptr<X11Connection> connection = X11Connection::open(displayName);
    if (!connection)
        return nullptr;
    return std::unique_ptr<X11Desktop>(new X11Desktop(std::move(connection)));
}

X11Desktop::X11Desktop(std::unique_ptr<X11Connection> connection) : m_x(std::move(connection)) {}

X11Desktop::~X11Desktop()
{
    endBackgroundInput();
}

void X11Desktop::run(const std::function<void(X11Connection&)>& body) const
{
    std::lock_guard lock(m_mutex);
    if (m_x->lost())
        return;
    X11ErrorTrap trap(m_x->display());
    body(*m_x);
    m_lastError = trap.finish();
}

std::string X11Desktop::lastError() const
{
    std::lock_guard lock(m_mutex);
    return m_lastError;
}

bool X11Desktop::hasXTest() const
{
    return m_x->hasXTest();
}

void X11Desktop::onConnectionLost(std::function<void()> lost)
{
    m_x->setLostHandler(std::move(lost));
}

bool X11Desktop::connectionLost() const
{
    return m_x->lost();
}

std::vector<WindowInfo> X11Desktop::windows() const
{
    std::vector<WindowInfo> result;
    run([&](X11Connection& x) {
        for (const Window client : clientsTopmostFirst(x)) {
            if (!listable(x, client))
                continue;
            if (std::optional<WindowInfo> info = describe(x, client))
                result.push_back(std::move(*info));
        }
    });
    return result;
}

std::optional<WindowInfo> X11Desktop::window(WindowId id) const
{
    std::optional<WindowInfo> result;
    run([&](X11Connection& x) { result = describe(x, static_cast<Window>(id)); });
    return result;
}

void X11Desktop::move(WindowId id, Point topLeft)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        if (!attributes(x, window))
            return;
        // A window manager ignores moves of its own frames and places a moved client by the
        // client's gravity, so ask it to put the frame's corner there. Without one the window
        // is its own frame.
        if (wmSupports(x, x.atoms().netMoveResizeWindow)) {
            constexpr long kFlags = NorthWestGravity | 1L << 8 | 1L << 9 | kSourcePager << 12; // x, y given
            x.sendMessage(x.root(), window, x.atoms().netMoveResizeWindow,
                          {kFlags, topLeft.x, topLeft.y, 0, 0}, kWmRequestMask);
        } else {
            XMoveWindow(x.display(), window, topLeft.x, topLeft.y);
        }
    });
}

void X11Desktop::close(WindowId id)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        if (!attributes(x, window))
            return;
        const auto time = static_cast<long>(x.nextTime());
        // A window that takes no WM_DELETE_WINDOW is left to the window manager, which ends its
        // client as its close button would; it is never destroyed from here.
        if (takesDeleteWindow(x, window))
            x.sendMessage(window, window, x.atoms().wmProtocols,
                          {static_cast<long>(x.atoms().wmDeleteWindow), time, 0, 0, 0}, NoEventMask);
        else
            x.sendMessage(x.root(), window, x.atoms().netCloseWindow, {time, kSourcePager, 0, 0, 0},
                          kWmRequestMask);
    });
}

void X11Desktop::activate(WindowId id)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        const std::optional<XWindowAttributes> a = attributes(x, window);
        if (!a)
            return;
        const auto time = static_cast<long>(x.nextTime());
        // A window manager decides about the focus (and may refuse); without one nobody
        // answers the request, so do it ourselves.
        if (wmSupports(x, x.atoms().netActiveWindow)) {
            // A window of another workspace is shown by going there first, as a pager does:
            // window managers refuse to hand such a window the focus (openbox) or move it here.
            if (hiddenBy(x, window) == WindowHidden::OtherWorkspace &&
                wmSupports(x, x.atoms().netCurrentDesktop))
                x.sendMessage(
                    x.root(), x.root(), x.atoms().netCurrentDesktop,
                    {static_cast<long>(*cardinal(x, window, x.atoms().netWmDesktop)), time, 0, 0, 0},
                    kWmRequestMask);
            x.sendMessage(x.root(), window, x.atoms().netActiveWindow, {kSourcePager, time, 0, 0, 0},
                          kWmRequestMask);
            return;
        }
        XRaiseWindow(x.display(), window);
        if (a->map_state == IsViewable)
            XSetInputFocus(x.display(), window, RevertToParent, CurrentTime);
    });
}

bool X11Desktop::hasFocus(WindowId id) const
{
    bool focused = false;
    run([&](X11Connection& x) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x.display(), &focus, &revert);
        const Window frame = frameOf(x, focus);
        focused = frame != None && frame == frameOf(x, static_cast<Window>(id));
    });
    return focused;
}

std::optional<std::string> X11Desktop::inputProblem(InputMode mode) const
{
    // A round trip that reads the focus, as posting will.
    hasFocus(0);
    if (connectionLost())
        return "与 X 服务器的连接已断开";
    if (const std::string error = lastError(); !error.empty())
        return "X 服务器报错：" + error;
    if (mode == InputMode::Foreground && !hasXTest())
        return "X 服务器没有 XTEST 扩展，无法模拟前台的键盘和鼠标";
    return std::nullopt;
}

void X11Desktop::backgroundClick(WindowId id, Point clientPoint)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        if (!attributes(x, window))
            return;
        const std::vector<Hop> path = pathUnder(x, window, clientPoint);
        const Point at = rootPoint(x, window, clientPoint);
        send(x, path, MotionNotify, {x.root(), x.nextTime(), at.x, at.y, 0, 0});
        send(x, path, ButtonPress, {x.root(), x.nextTime(), at.x, at.y, 0, Button1});
        send(x, path, ButtonRelease, {x.root(), x.nextTime(), at.x, at.y, Button1Mask, Button1});
    });
}

void X11Desktop::backgroundPaste(WindowId id)
{
    run([&](X11Connection& x) {
        if (attributes(x, static_cast<Window>(id)))
            sendKey(x, static_cast<Window>(id), XK_v, ControlMask);
    });
}

void X11Desktop::backgroundEnter(WindowId id)
{
    run([&](X11Connection& x) {
        if (attributes(x, static_cast<Window>(id)))
            sendKey(x, static_cast<Window>(id), XK_Return, 0);
    });
}

void X11Desktop::pasteAndClear(WindowId id)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        if (!attributes(x, window))
            return;
        sendKey(x, window, XK_v, ControlMask);
        // A paste leaves the caret after what it inserted; End takes away any selection a control
        // leaves over the pasted text without deleting anything, where Delete would remove the
        // character after the caret when nothing is selected.
        sendKey(x, window, XK_End, 0);
    });
}

std::optional<std::string> X11Desktop::beginBackgroundInput(WindowId id)
{
    std::optional<std::string> problem;
    run([&](X11Connection& x) {
        if (m_session)
            endSession(x);
        auto session = std::make_unique<Session>();
        session->target = static_cast<Window>(id);
        XGetInputFocus(x.display(), &session->focus, &session->revert);
        session->active = activeWindow(x);
        // Reported to us alone: with owner_events False no key reaches any window meanwhile,
        // while the events sent to the target pass by the grab.
        const int status =
            XGrabKeyboard(x.display(), x.root(), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        if (status != GrabSuccess) {
            problem = grabRefusal(status);
            return;
        }
        m_session = std::move(session);
    });
    if (connectionLost())
        return "与 X 服务器的连接已断开";
    return problem;
}

void X11Desktop::endBackgroundInput()
{
    run([&](X11Connection& x) {
        if (m_session)
            endSession(x);
    });
}

void X11Desktop::endSession(X11Connection& x)
{
    const std::unique_ptr<Session> session = std::move(m_session);
    // A client still working through the last sent click may take the focus after it was given
    // back.
    awaitClient(x, session->target);
    Window focus = None;
    int revert = 0;
    XGetInputFocus(x.display(), &focus, &revert);
    const Window targetFrame = frameOf(x, session->target);
    // A client that took the focus on a click and then went leaves it to its revert_to.
    const bool focusless = focus == None || focus == PointerRoot || focus == x.root();
    const bool intoTarget = targetFrame != None && frameOf(x, focus) == targetFrame;
    const bool savedInTarget = targetFrame != None && frameOf(x, session->focus) == targetFrame;
    const bool savedShown =
        session->focus == None || session->focus == PointerRoot || viewable(x, session->focus);
    if (focus != session->focus && (intoTarget || focusless) && !savedInTarget && savedShown) {
        const Time time = x.nextTime();
        XSetInputFocus(x.display(), session->focus, session->revert, time);
        // The window manager follows the focus itself, but the client may have asked it to
        // raise the target: the window the user worked in goes back on top.
        if (session->active != None && session->active != session->target && viewable(x, session->active))
            x.sendMessage(x.root(), session->active, x.atoms().netActiveWindow,
                          {kSourcePager, static_cast<long>(time), 0, 0, 0}, kWmRequestMask);
    }
    XUngrabKeyboard(x.display(), CurrentTime);
    XSync(x.display(), False);
    std::vector<XKeyEvent> typed;
    XEvent event;
    while (XCheckMaskEvent(x.display(), KeyPressMask | KeyReleaseMask, &event))
        typed.push_back(event.xkey);
    replayKeys(x, typed, targetFrame);
}

void X11Desktop::moveCursor(Point screenPoint)
{
    run([&](X11Connection& x) {
        if (x.hasXTest())
            XTestFakeMotionEvent(x.display(), -1, screenPoint.x, screenPoint.y, CurrentTime);
    });
}

void X11Desktop::foregroundClick(Point screenPoint)
{
    run([&](X11Connection& x) {
        if (!x.hasXTest())
            return;
        Window root = None;
        Window child = None;
        Point cursor;
        Point inWindow;
        unsigned int buttons = 0;
        const bool known = XQueryPointer(x.display(), x.root(), &root, &child, &cursor.x, &cursor.y,
                                         &inWindow.x, &inWindow.y, &buttons);
        if (!known || cursor.x != screenPoint.x || cursor.y != screenPoint.y)
            XTestFakeMotionEvent(x.display(), -1, screenPoint.x, screenPoint.y, CurrentTime);
        XTestFakeButtonEvent(x.display(), Button1, True, CurrentTime);
        XTestFakeButtonEvent(x.display(), Button1, False, CurrentTime);
    });
}

void X11Desktop::pressKeys(const std::vector<Key>& chord)
{
    run([&](X11Connection& x) {
        if (!x.hasXTest())
            return;
        std::vector<KeyCode> codes;
        for (const Key key : chord) {
            if (const KeyCode code = XKeysymToKeycode(x.display(), kKeySyms[static_cast<std::size_t>(key)]))
                codes.push_back(code);
        }
        for (const bool press : {true, false}) {
            for (const KeyCode code : codes)
                XTestFakeKeyEvent(x.display(), code, press, CurrentTime);
        }
    });
}

void X11Desktop::backgroundKeys(WindowId id, const std::vector<Key>& chord)
{
    run([&](X11Connection& x) {
        const auto window = static_cast<Window>(id);
        if (!attributes(x, window))
            return;
        unsigned int state = 0;
        for (const Key key : chord) {
            if (key == Key::Control)
                state |= ControlMask;
            else if (key == Key::Shift)
                state |= ShiftMask;
        }
        for (const Key key : chord) {
            if (key != Key::Control && key != Key::Shift)
                sendKey(x, window, kKeySyms[static_cast<std::size_t>(key)], state);
        }
    });
}
