#include "Openbox.h"

#include <X11/Xatom.h>

#include <algorithm>

using namespace std::chrono_literals;

Openbox::Openbox(const std::string& home)
    : m_process({"openbox", "--sm-disable"}, {"HOME=" + home}, home + "/openbox.log"),
      m_display(XOpenDisplay(nullptr))
{
}

Openbox::~Openbox()
{
    m_process.end();
    if (m_display)
        XCloseDisplay(m_display);
}

bool Openbox::ready()
{
    if (!m_process.started() || !m_display)
        return false;
    const Window root = DefaultRootWindow(m_display);
    // The check window names itself once the window manager runs.
    const bool announced = waitUntil(
        [&] {
            const std::vector<Window> check = windowList(root, "_NET_SUPPORTING_WM_CHECK");
            return !check.empty() && windowList(check.front(), "_NET_SUPPORTING_WM_CHECK") == check;
        },
        20s);
    if (!announced)
        return false;
    // It announces itself before it takes over mapping: a window mapped in between stays
    // unmanaged. A probe shows when new windows get managed; mapped again until they do.
    const Window probe = XCreateSimpleWindow(m_display, root, 0, 0, 10, 10, 0, 0, 0);
    int tries = 0;
    const bool managing = waitUntil(
        [&] {
            const std::vector<Window> list = clients();
            if (std::find(list.begin(), list.end(), probe) != list.end())
                return true;
            if (tries++ % 25 == 0) {
                XUnmapWindow(m_display, probe);
                XMapWindow(m_display, probe);
                XSync(m_display, False);
            }
            return false;
        },
        20s);
    XDestroyWindow(m_display, probe);
    XSync(m_display, False);
    return managing;
}

std::vector<Window> Openbox::clients()
{
    return windowList(DefaultRootWindow(m_display), "_NET_CLIENT_LIST_STACKING");
}

std::vector<Window> Openbox::windowList(Window w, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::vector<Window> result;
    const Atom property = XInternAtom(m_display, name, False);
    if (XGetWindowProperty(m_display, w, property, 0, 4096, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
        const auto* items = reinterpret_cast<const unsigned long*>(data);
        result.assign(items, items + count);
    }
    if (data)
        XFree(data);
    return result;
}
