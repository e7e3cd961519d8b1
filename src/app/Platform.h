#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class Clipboard;
class Desktop;
class HtmlEditor;
class MailboxTransport;
class Power;
class Processes;
class Runtime;
class SecretBox;
class Shell;
class SimDesktop;
class SingleInstance;
class QTextEdit;
class TcpServer;
class WorkbookReader;

// The platform services the program runs on. This is the one place that chooses backends.
class Platform {
public:
    virtual ~Platform() = default;

    virtual Runtime& runtime() = 0;
    virtual Clipboard& clipboard() = 0;
    virtual Shell& shell() = 0;
    virtual Processes& processes() = 0;
    virtual Power& power() = 0;
    virtual SingleInstance& singleInstance() = 0;
    virtual MailboxTransport& mailbox() = 0;
    virtual SecretBox& secrets() = 0;
    virtual WorkbookReader& workbooks() = 0;
    // The desktop the chat clients run on; nullptr when there is none to reach (no X display),
    // and with it no QQ or WeChat channel.
    virtual Desktop* desktop() = 0;
    // Runs lost once when the desktop's connection to its X server breaks (the server ended, or
    // dropped the program), on the thread that noticed, inside a desktop call: it must not call
    // the desktop. From then on the desktop has no windows. Platforms without one never call it.
    virtual void onDesktopLost(std::function<void()> lost);
    // A loopback TCP server whose events run on the UI thread; create it there.
    virtual std::unique_ptr<TcpServer> createTcpServer();

    // The HTML editor on a page's text view, pasting from and copying to this platform's
    // clipboard. The view stays the page's.
    std::unique_ptr<HtmlEditor> createHtmlEditor(QTextEdit& view);

    // The Linux desktop. Create it on the UI thread once the application object exists.
    static std::unique_ptr<Platform> createDesktop();
    // The same without the desktop, even when an X display could be reached: a program that
    // runs unattended never touches the user's windows.
    static std::unique_ptr<Platform> createWithoutDesktop();
    // Runs Qt on its X11 platform (xcb) whenever an X display can be reached, XWayland on a
    // Wayland session included, so that the clipboard the chat clients paste from and the input
    // the x11 desktop gives them go through one X server. Call before the application object
    // exists. False when there is no X display (Qt then picks its own platform).
    static bool useX11ForQt();
    // The sandbox's rehearsal on a real desktop: the real Qt runtime and clipboard and the X
    // display's windows, with mailboxes inside the process, a shell, processes and power that
    // only record, and secrets sealed with the key file at keyPath. nullptr without an X display.
    // workbookHelper: the workbook reading helper; empty for the one beside this program (see
    // workbookHelper()).
    static std::unique_ptr<Platform> createRehearsal(const std::string& keyPath,
                                                     const std::string& workbookHelper = {});
    // The sandbox world: the real Qt runtime, so windows, timers and waits behave as in the
    // program, on a simulated desktop with simulated QQ and WeChat clients, an in-memory
    // clipboard, shell and processes, and mailboxes inside the process. Secrets are sealed with
    // the key file at keyPath. desktop is the platform's own, for building the world and reading
    // what the clients received. Create it on the UI thread once the application object exists.
    struct Simulated {
        std::unique_ptr<Platform> platform;
        SimDesktop& desktop;
    };
    // With an acceleration the clock starts at startMillis (Unix ms) and runs speed times faster
    // than real time (see AcceleratedRuntime): a day of sending in minutes.
    struct Acceleration {
        std::int64_t startMillis = 0;
        int speed = 1;
    };
    static Simulated createSimulated(const std::string& keyPath,
                                     std::optional<Acceleration> acceleration = {},
                                     const std::string& workbookHelper = {});
    // The workbook reading helper this program carries, where InstallLayout puts its helpers.
    static std::string workbookHelper();
    // Where this user's secret key lives: $XDG_CONFIG_HOME/xuediao/secret.key.
    static std::string secretKeyPath();
};
