#include "platform/x11/X11ErrorTrap.h"

#include <atomic>
#include <cstdio>

namespace {

// The innermost trap of this thread; Xlib calls the handler on the thread that reads the reply.
thread_local X11ErrorTrap* t_trap = nullptr;
std::atomic<XErrorHandler> g_replaced{nullptr};

} // namespace

X11ErrorTrap::X11ErrorTrap(Display* display) : m_display(display), m_outer(t_trap)
{
    // Re-asserted on every trap: another Xlib user may have installed its own since.
    const XErrorHandler previous = XSetErrorHandler(&X11ErrorTrap::onError);
    if (previous != &X11ErrorTrap::onError)
        g_replaced = previous;
    t_trap = this;
}

X11ErrorTrap::~X11ErrorTrap()
{
    finish();
    t_trap = m_outer;
}

std::string X11ErrorTrap::finish()
{
    if (!m_finished) {
        XSync(m_display, False);
        m_finished = true;
    }
    if (!m_failed)
        return {};
    char name[160] = {};
    XGetErrorText(m_display, m_first.error_code, name, sizeof name);
    char text[256] = {};
    std::snprintf(text, sizeof text, "%s, request %d, resource 0x%lx", name, m_first.request_code,
                  m_first.resourceid);
    return text;
}

int X11ErrorTrap::onError(Display* display, XErrorEvent* error)
{
    for (X11ErrorTrap* trap = t_trap; trap; trap = trap->m_outer) {
        if (trap->m_display != display)
            continue;
        if (!trap->m_failed) {
            trap->m_failed = true;
            trap->m_first = *error;
        }
        return 0;
    }
    const XErrorHandler replaced = g_replaced;
    return replaced ? replaced(display, error) : 0;
}
