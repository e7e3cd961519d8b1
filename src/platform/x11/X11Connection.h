#pragma once

#include <X11/Xlib.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// One Xlib connection and what every request on it needs: the atoms, a source of server
// timestamps, and property and event helpers. Not thread-safe: its owner serialises the calls.
class X11Connection {
public:
    struct Atoms {
        Atom wmState = None;
        Atom wmProtocols = None;
        Atom wmDeleteWindow = None;
        Atom netWmName = None;
        Atom utf8String = None;
        Atom netSupported = None;
        Atom netSupportingWmCheck = None;
        Atom netActiveWindow = None;
        Atom netClientListStacking = None;
        Atom netCloseWindow = None;
        Atom netMoveResizeWindow = None;
        Atom netWmDesktop = None;
        Atom netCurrentDesktop = None;
        Atom netWmState = None;
        Atom netWmStateHidden = None;
        Atom netWmPing = None;
        Atom clock = None; // our own, appended to on the clock window to read the server time
    };

    // A property as stored: 8-bit data in bytes, 16- and 32-bit items in values.
    struct Property {
        Atom type = None;
        int format = 0;
        std::string bytes;
        std::vector<unsigned long> values;
    };

    // nullptr when the display cannot be opened; "" opens $DISPLAY.
    static std::unique_ptr<X11Connection> open(const std::string& displayName);
    ~X11Connection();
    X11Connection(const X11Connection&) = delete;
    X11Connection& operator=(const X11Connection&) = delete;

    // Runs once when the connection to the server is lost (the server ended, or dropped this
    // client), on the thread whose Xlib call noticed, inside that call. Xlib would end the
    // program there; instead that call and every later one fail, and lost() tells.
    void setLostHandler(std::function<void()> lost);
    bool lost() const { return m_lost; }

    Display* display() const { return m_display; }
    Window root() const { return m_root; }
    // Our own unmapped window, which is nobody's window to list.
    Window clockWindow() const { return m_clockWindow; }
    const Atoms& atoms() const { return m_atoms; }
    bool hasXTest() const { return m_xtest; }

    // A server timestamp, later than every one returned before and never ahead of the server's
    // clock, for events that must look freshly made (toolkits drop input older than what they
    // saw last) and for requests stamped with them.
    Time nextTime();

    std::optional<Property> property(Window window, Atom name) const;
    // A window title or similar text property, as UTF-8.
    std::optional<std::string> text(Window window, Atom name) const;
    bool hasProperty(Window window, Atom name) const;

    // The window's parent; None for the root or a window that is gone.
    Window parent(Window window) const;
    // The window's children, bottom first.
    std::vector<Window> children(Window window) const;

    // A 32-bit client message about `about`, sent to `target` for the clients selecting `mask`
    // there (mask 0: for the client that made the window).
    void sendMessage(Window target, Window about, Atom type, const std::array<long, 5>& data, long mask);

private:
    X11Connection(Display* display, Window clockWindow, const Atoms& atoms, bool xtest);
    // The server's time now; nullopt once the connection is lost.
    std::optional<Time> serverTime();
    static int noteIoError(Display* display);
    static void onIoError(Display* display, void* self);

    Display* m_display;
    Window m_root;
    Window m_clockWindow;
    Atoms m_atoms;
    bool m_xtest;
    Time m_lastTime = 0;
    std::atomic<bool> m_lost{false};
    std::mutex m_lostMutex;
    std::function<void()> m_onLost;
};
