#pragma once

#include "platform/Desktop.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>

class X11Connection;

// The desktop of an X server (X11 or XWayland), through Xlib and XTest.
//
// Window ids are client windows: the window that carries WM_STATE inside a window manager's
// frame, or the top-level itself when nothing reparented it (no window manager). They are
// listed in the window manager's stacking order (_NET_CLIENT_LIST_STACKING) when it keeps one,
// else by walking the root's children down into their frames. Windows the window manager keeps
// unmapped are listed, not visible, with the reason: minimised (WM_STATE IconicState or
// _NET_WM_STATE_HIDDEN) or on another workspace (_NET_WM_DESKTOP is not _NET_CURRENT_DESKTOP);
// other unmapped windows are left out. The frame rectangle is that of the top-level the window
// sits in.
//
// Background input is sent with XSendEvent to the one window, as the server would deliver it:
// a click goes to the deepest window under the point and on up to the first one that listens
// for it; keys go to the window that has the focus inside the target, else to the target. The
// events carry fresh server timestamps, but X marks them as sent, and some programs ignore sent
// events (xterm by default) or read the pointer only through the XInput2 extension, which
// XSendEvent cannot reach; for those the core event is given to the program that made the
// window when no window on the way listens for it. pasteAndClear is Ctrl+V followed by End, which
// drops a selection without deleting anything. Foreground input is real input through XTest.
//
// Real clients (Chromium, Qt) act on sent events and take the keyboard focus on a sent click.
// So a background input session remembers the focus (and the window manager's active window),
// and holds the keyboard grabbed, so that the user's keys reach the desktop instead of a chat
// window. At its end the desktop first waits (a _NET_WM_PING, at most a second) until the
// target's client has handled what was sent, so a focus it takes late is seen. The focus goes
// back, if it moved into the target and the window that had it is still shown, and the active
// window with it; then the grab goes, and the keys the user typed meanwhile are sent to the
// window that has the focus, unless that is the target. A grab held by another program (a menu,
// a screen locker) refuses the session.
//
// Activation asks the window manager (_NET_ACTIVE_WINDOW), which may refuse, after switching to
// the window's workspace as a pager does (_NET_CURRENT_DESKTOP); only without a window manager
// does the desktop raise the window and set the focus itself.
//
// Window-manager requests follow EWMH: closing a window that takes no WM_DELETE_WINDOW asks the
// window manager (_NET_CLOSE_WINDOW) and never destroys the window; without a window manager
// such a window stays open. Moving goes through _NET_MOVERESIZE_WINDOW when the window manager
// offers it, else XMoveWindow.
//
// Every call holds one mutex around the desktop's own connection, so the worker and UI threads
// may share a desktop; libX11 (1.8 and later) sets up its own thread support, so nobody needs to
// call XInitThreads first. X errors (a window that vanished meanwhile) are caught per call and
// described by lastError(); they never end the program.
class X11Desktop : public Desktop {
public:
    // nullptr when no X display can be opened; "" opens $DISPLAY.
    static std::unique_ptr<X11Desktop> open(const std::string& displayName = "");
    ~X11Desktop() override;
    X11Desktop(const X11Desktop&) = delete;
    X11Desktop& operator=(const X11Desktop&) = delete;

    // The first X error the last call met, e.g. "BadWindow (invalid Window parameter), request 3,
    // resource 0x200001"; "" when it met none.
    std::string lastError() const;
    // Whether the server offers XTest; without it the foreground input does nothing.
    bool hasXTest() const;
    // Runs once when the connection to the X server is lost, on the thread whose call noticed,
    // inside that call (so it must not call the desktop). Xlib would end the program there; the
    // desktop instead goes on without windows: every call does nothing, and inputProblem says why.
    void onConnectionLost(std::function<void()> lost);
    bool connectionLost() const;

    std::vector<WindowInfo> windows() const override;
    std::optional<WindowInfo> window(WindowId id) const override;
    void move(WindowId id, Point topLeft) override;
    void close(WindowId id) override;
    void activate(WindowId id) override;
    bool hasFocus(WindowId id) const override;
    std::optional<std::string> inputProblem(InputMode mode) const override;
    void backgroundClick(WindowId id, Point clientPoint) override;
    void backgroundPaste(WindowId id) override;
    void backgroundEnter(WindowId id) override;
    void pasteAndClear(WindowId id) override;
    std::optional<std::string> beginBackgroundInput(WindowId id) override;
    void endBackgroundInput() override;
    void moveCursor(Point screenPoint) override;
    void foregroundClick(Point screenPoint) override;
    void pressKeys(const std::vector<Key>& chord) override;
    void backgroundKeys(WindowId id, const std::vector<Key>& chord) override;

private:
    explicit X11Desktop(std::unique_ptr<X11Connection> connection);

    // Runs body on the connection under the lock, catching its X errors into m_lastError.
    void run(const std::function<void(X11Connection&)>& body) const;
    void endSession(X11Connection& x);

    struct Session;

    mutable std::mutex m_mutex;
    std::unique_ptr<X11Connection> m_x;
    mutable std::string m_lastError;
    std::unique_ptr<Session> m_session; // the background input session under way
};
