#include "platform/x11/X11Connection.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <cstdio>
#include <utility>

namespace {

using Atoms = X11Connection::Atoms;

constexpr std::pair<Atom Atoms::*, const char*> kAtomNames[] = {
    {&Atoms::wmState, "WM_STATE"},
    {&Atoms::wmProtocols, "WM_PROTOCOLS"},
    {&Atoms::wmDeleteWindow, "WM_DELETE_WINDOW"},
    {&Atoms::netWmName, "_NET_WM_NAME"},
    {&Atoms::utf8String, "UTF8_STRING"},
    {&Atoms::netSupported, "_NET_SUPPORTED"},
    {&Atoms::netSupportingWmCheck, "_NET_SUPPORTING_WM_CHECK"},
    {&Atoms::netActiveWindow, "_NET_ACTIVE_WINDOW"},
    {&Atoms::netClientListStacking, "_NET_CLIENT_LIST_STACKING"},
    {&Atoms::netCloseWindow, "_NET_CLOSE_WINDOW"},
    {&Atoms::netMoveResizeWindow, "_NET_MOVERESIZE_WINDOW"},
    {&Atoms::netWmDesktop, "_NET_WM_DESKTOP"},
    {&Atoms::netCurrentDesktop, "_NET_CURRENT_DESKTOP"},
    {&Atoms::netWmState, "_NET_WM_STATE"},
    {&Atoms::netWmStateHidden, "_NET_WM_STATE_HIDDEN"},
    {&Atoms::netWmPing, "_NET_WM_PING"},
    {&Atoms::clock, "_XUEDIAO_CLOCK"},
};

// Round trips a timestamp may wait for the server's clock to pass the last one (each takes a
// fraction of a millisecond).
constexpr int kMaxClockReads = 1000;

// Longest property read, in 32-bit units; titles and atom lists are far shorter.
constexpr long kMaxPropertyLongs = 1 << 20;

// Latin-1 bytes equal the first 256 Unicode code points, so a byte from 0x80 up becomes two UTF-8
// bytes: 0xE9 gives 0xC3 0xA9.
std::string latin1ToUtf8(const std::string& latin1)
{
    std::string utf8;
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

} // namespace

std::unique_ptr<X11Connection> X11Connection::open(const std::string& displayName)
{
    Display* display = XOpenDisplay(displayName.empty() ? nullptr : displayName.c_str());
    if (!display)
        return nullptr;
    Atoms atoms;
    for (const auto& [member, name] : kAtomNames)
        atoms.*member = XInternAtom(display, name, False);
    const Window clock = XCreateSimpleWindow(display, DefaultRootWindow(display), -10, -10, 1, 1, 0, 0, 0);
    XSelectInput(display, clock, PropertyChangeMask);
    int event = 0, error = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(display, &event, &error, &major, &minor);
    std::unique_ptr<X11Connection> connection(new X11Connection(display, clock, atoms, xtest));
    // Xlib's default I/O error handler ends the process itself; this one leaves the decision to
    // each connection's exit handler (for other connections Xlib's own, which ends it too).
    XSetIOErrorHandler(&X11Connection::noteIoError);
    XSetIOErrorExitHandler(display, &X11Connection::onIoError, connection.get());
    return connection;
}

int X11Connection::noteIoError(Display* display)
{
    std::fprintf(stderr, "X connection to %s broken (explicit kill or server shutdown).\n",
                 DisplayString(display));
    return 0;
}

void X11Connection::onIoError(Display*, void* self)
{
    auto* connection = static_cast<X11Connection*>(self);
    if (connection->m_lost.exchange(true))
        return;
    std::function<void()> lost;
    {
        std::lock_guard lock(connection->m_lostMutex);
        lost = connection->m_onLost;
    }
    if (lost)
        lost();
}

void X11Connection::setLostHandler(std::function<void()> lost)
{
    std::lock_guard lock(m_lostMutex);
    m_onLost = std::move(lost);
}

X11Connection::X11Connection(Display* display, Window clockWindow, const Atoms& atoms, bool xtest)
    : m_display(display), m_root(DefaultRootWindow(display)), m_clockWindow(clockWindow), m_atoms(atoms),
      m_xtest(xtest)
{
}

X11Connection::~X11Connection()
{
    // Closing the display also makes the server destroy the helper window.
    XCloseDisplay(m_display);
}

Time X11Connection::nextTime()
{
    // Never ahead of the server's clock: a client that stamps a request with a time the server
    // has not reached yet (taking the focus on a sent click) is ignored. Events sent one after
    // the other within a millisecond wait for the clock to move on.
    for (int tries = 0; tries < kMaxClockReads; ++tries) {
        const std::optional<Time> now = serverTime();
        if (!now)
            return ++m_lastTime;
        // Server time is 32 bits and wraps after 49 days; compare it as the server does.
        const auto later = static_cast<std::uint32_t>(*now) - static_cast<std::uint32_t>(m_lastTime);
        if (m_lastTime == 0 || static_cast<std::int32_t>(later) > 0) {
            m_lastTime = static_cast<std::uint32_t>(*now);
            return m_lastTime;
        }
    }
    m_lastTime = static_cast<std::uint32_t>(m_lastTime + 1);
    return m_lastTime;
}

std::optional<Time> X11Connection::serverTime()
{
    // An empty append changes nothing but makes the server stamp a PropertyNotify with its time.
    unsigned char nothing = 0;
    XChangeProperty(m_display, m_clockWindow, m_atoms.clock, XA_INTEGER, 8, PropModeAppend, &nothing, 0);
    // After the round trip the event is queued: waiting for it cannot hang on a lost connection.
    XSync(m_display, False);
    if (m_lost)
        return std::nullopt;
    XEvent event;
    XWindowEvent(m_display, m_clockWindow, PropertyChangeMask, &event);
    return event.xproperty.time;
}

std::optional<X11Connection::Property> X11Connection::property(Window window, Atom name) const
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    // Reads from offset 0 without deleting the property and accepts any type, so callers check
    // type and format themselves. The limit comes to 4 MiB; what lies beyond it is left out.
    const int status = XGetWindowProperty(m_display, window, name, 0, kMaxPropertyLongs, False,
                                          AnyPropertyType, &type, &format, &count, &after, &data);
    // Success with type None means the window lacks the property. One that exists but is empty
    // still gives a Property, with no content.
    if (status != Success || type == None) {
        if (data)
            XFree(data);
        return std::nullopt;
    }
    Property result{type, format, {}, {}};
    // Xlib hands 16-bit items as shorts and 32-bit items as longs, whatever the size of long.
    if (format == 8) {
        // The count is in items, which are single bytes here, so embedded zero bytes are kept.
        result.bytes.assign(reinterpret_cast<const char*>(data), count);
    } else if (format == 16) {
        const auto* items = reinterpret_cast<const unsigned short*>(data);
        result.values.assign(items, items + count);
    } else if (format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        result.values.assign(items, items + count);
    }
    XFree(data);
    return result;
}

std::optional<std::string> X11Connection::text(Window window, Atom name) const
{
    const std::optional<Property> p = property(window, name);
    if (!p || p->format != 8)
        return std::nullopt;
    if (p->type == m_atoms.utf8String)
        return p->bytes;
    if (p->type == XA_STRING)
        return latin1ToUtf8(p->bytes);
    // COMPOUND_TEXT and the like: Xlib knows their encodings.
    XTextProperty encoded{reinterpret_cast<unsigned char*>(const_cast<char*>(p->bytes.data())), p->type, 8,
                          p->bytes.size()};
    char** list = nullptr;
    int count = 0;
    // Negative results are errors; a positive one counts characters that could not be converted
    // and still yields a usable list. On an error the raw bytes are returned unconverted.
    if (Xutf8TextPropertyToTextList(m_display, &encoded, &list, &count) < Success || !list)
        return p->bytes;
    std::string result;
    // A property can hold several strings; they are joined with nothing between them.
    for (int i = 0; i < count; ++i)
        result += list[i];
    XFreeStringList(list);
    return result;
}

bool X11Connection::hasProperty(Window window, Atom name) const
{
    // Any type or format counts, and so does an empty value.
    return property(window, name).has_value();
}

Window X11Connection::parent(Window window) const
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    // Xlib returns the child list along with the parent, so it has to be freed even though it is
    // not used. None as the result means either a failed query or the root window, which has no
    // parent.
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return None;
    if (children)
        XFree(children);
    return parent;
}

std::vector<Window> X11Connection::children(Window window) const
{
    Window root = None;
    Window parent = None;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(m_display, window, &root, &parent, &children, &count))
        return {};
    // The order is the server's stacking order, bottom window first. Without children the pointer
    // is null and the count 0, which gives an empty vector.
    std::vector<Window> result(children, children + count);
    if (children)
        XFree(children);
    return result;
}

// The event goes to target but names about as the window concerned, so a request about one window
// can be sent to another, such as the root. The mask selects which clients receive it; with mask 0
// it goes to the client that created target.
void X11Connection::sendMessage(Window target, Window about, Atom type, const std::array<long, 5>& data,
                                long mask)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = about;
    event.xclient.message_type = type;
    // Format 32 means that the data is passed in the five long slots, even where long has 64 bits.
    event.xclient.format = 32;
    for (std::size_t i = 0; i < data.size(); ++i)
        event.xclient.data.l[i] = data[i];
    // This only places the request in Xlib's output buffer; it leaves with a flush or with a later
    // call that waits for the server.
    XSendEvent(m_display, target, False, mask, &event);
}
