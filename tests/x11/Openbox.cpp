#include "Openbox.h"

#include <X11/Xatom.h>

using namespace std::chrono_literals;

Openbox::Openbox(const std::string& home)
    : m_process({"openbox", "--sm-disable"}, {"HOME=" + home}, home + "/openbox.log"), m_display(XOpenDisplay(nullptr))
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
    return waitUntil(
        [&] {
            const std::vector<Window> check = windowList(root, "_NET_SUPPORTING_WM_CHECK");
            return !check.empty() && windowList(check.front(), "_NET_SUPPORTING_WM_CHECK") == check;
        },
        20s);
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
