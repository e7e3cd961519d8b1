#pragma once

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QString>

// The environment for the program started as a child process: no display, a home and
// configuration of its own under base, and base/run (made, owner only) as its private runtime
// folder. X11 is asked for, so a program that made its application object without a display would
// abort; the service and the command-line options pick their own platform.
inline QProcessEnvironment childProgramEnvironment(const QString& base)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XUEDIAO_ROOT", "XDG_DATA_HOME"})
        env.remove(name);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("HOME", base + "/home");
    env.insert("XDG_CONFIG_HOME", base + "/config-home");
    env.insert("XDG_RUNTIME_DIR", base + "/run");
    QDir().mkpath(base + "/run");
    QFile::setPermissions(base + "/run",
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return env;
}
