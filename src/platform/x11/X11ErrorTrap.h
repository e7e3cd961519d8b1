#pragma once

#include <X11/Xlib.h>

#include <string>

// Collects the X errors of one call on one connection instead of letting Xlib's default handler
// end the program (a window that vanished between two requests gives BadWindow, which is normal
// on a live desktop).
//
// Xlib has one process-wide error handler. Each trap makes sure it is ours; ours passes every
// error that no trap on the calling thread claims to the handler it replaced, so other Xlib
// users in the process (Qt's GLX connection) keep theirs. Traps nest.
class X11ErrorTrap {
public:
    explicit X11ErrorTrap(Display* display);
    ~X11ErrorTrap();
    X11ErrorTrap(const X11ErrorTrap&) = delete;
    X11ErrorTrap& operator=(const X11ErrorTrap&) = delete;

    // Waits until the server has handled every request made so far, so their errors are in, and
    // describes the first one: "BadWindow (invalid Window parameter), request 18, resource 0x2a";
    // "" when there was none.
    std::string finish();

private:
    static int onError(Display* display, XErrorEvent* error);

    Display* m_display;
    X11ErrorTrap* m_outer;
    bool m_finished = false;
    bool m_failed = false;
    XErrorEvent m_first{};
};
