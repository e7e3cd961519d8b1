#pragma once

#include "ChildProcess.h"

#include <X11/Xlib.h>

#include <string>
#include <vector>

// Openbox, a real window manager, on the test's X display; ended with the object.
class Openbox {
public:
    // home holds its settings and log.
    explicit Openbox(const std::string& home);
    ~Openbox();
    Openbox(const Openbox&) = delete;
    Openbox& operator=(const Openbox&) = delete;

    // It manages the display's windows (waits for that up to 20 s).
    bool ready();
    // The windows it lists as its clients, bottom first.
    std::vector<Window> clients();

private:
    std::vector<Window> windowList(Window w, const char* name);

    ChildProcess m_process;
    Display* m_display;
};
