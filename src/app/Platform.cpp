#include "app/Platform.h"

#include "app/HelperPrograms.h"
#include "platform/freexl/FreexlWorkbookReader.h"
#include "platform/linux/LinuxPower.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "platform/linux/SodiumSecretBox.h"
#include "platform/qt/AcceleratedRuntime.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtHtmlEditor.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"
#include "platform/sim/SimClipboard.h"
#include "platform/sim/SimDesktop.h"
#include "platform/sim/SimMailboxTransport.h"
#include "platform/sim/SimPower.h"
#include "platform/sim/SimProcesses.h"
#include "platform/sim/SimShell.h"
#include "platform/sim/SimSingleInstance.h"
#include "platform/x11/X11Desktop.h"
#include "settings/InstallLayout.h"

#include <cstdlib>
#include <utility>

namespace {

class DesktopPlatform : public Platform {
public:
    explicit DesktopPlatform(bool withDesktop = true)
    {
        if (withDesktop)
            m_desktop = X11Desktop::open(); // null without an X display
    }

    Runtime& runtime() override { return m_runtime; }
    Clipboard& clipboard() override { return m_clipboard; }
    Shell& shell() override { return m_shell; }
    Processes& processes() override { return m_processes; }
    Power& power() override { return m_power; }
    SingleInstance& singleInstance() override { return m_singleInstance; }
    MailboxTransport& mailbox() override { return m_mailbox; }
    SecretBox& secrets() override { return m_secrets; }
    WorkbookReader& workbooks() override { return m_workbooks; }
    Desktop* desktop() override { return m_desktop.get(); }
    void onDesktopLost(std::function<void()> lost) override
    {
        if (m_desktop)
            m_desktop->onConnectionLost(std::move(lost));
    }

private:
    QtRuntime m_runtime;
    QtClipboard m_clipboard{m_runtime.uiThread()};
    LinuxShell m_shell;
    LinuxProcesses m_processes;
    LinuxPower m_power;
    LinuxSingleInstance m_singleInstance;
    QtMailboxTransport m_mailbox;
    SodiumSecretBox m_secrets{Platform::secretKeyPath()};
    FreexlWorkbookReader m_workbooks{Platform::workbookHelper()};
    std::unique_ptr<X11Desktop> m_desktop;
};

// Nothing here reaches outside the process: what the program opens, starts or shuts down is only
// recorded, and the single-instance lock is private to the process, so the sandbox runs beside
// the real program. Its desktop and clipboard are simulated too.
class SimulatedPlatform : public Platform {
public:
    SimulatedPlatform(const std::string& keyPath, const std::string& workbookHelper,
                      std::unique_ptr<Runtime> runtime = nullptr)
        : m_runtime(runtime ? std::move(runtime) : std::make_unique<QtRuntime>()), m_secrets(keyPath),
          m_workbooks(workbookHelper.empty() ? Platform::workbookHelper() : workbookHelper)
    {
    }

    Runtime& runtime() override { return *m_runtime; }
    Clipboard& clipboard() override { return m_simClipboard; }
    Shell& shell() override { return m_shell; }
    Processes& processes() override { return m_processes; }
    Power& power() override { return m_power; }
    SingleInstance& singleInstance() override { return m_singleInstance; }
    MailboxTransport& mailbox() override { return m_mailbox; }
    SecretBox& secrets() override { return m_secrets; }
    // Workbooks are files the program wrote itself: the real reader serves.
    WorkbookReader& workbooks() override { return m_workbooks; }
    Desktop* desktop() override { return &m_simDesktop; }
    SimDesktop& simDesktop() { return m_simDesktop; }

protected:
    // Declared ahead of the simulated backends because their initializers dereference it. It is
    // protected so that RehearsalPlatform can build its own clipboard on the same UI thread.
    std::unique_ptr<Runtime> m_runtime;

private:
    // The order matters: the desktop takes the clipboard, and the shell takes the desktop.
    SimClipboard m_simClipboard;
    SimDesktop m_simDesktop{m_runtime->clock(), m_simClipboard};
    SimShell m_shell{m_runtime->clock(), m_simDesktop};
    SimProcesses m_processes{m_runtime->clock()};
    SimPower m_power{m_runtime->clock()};
    SimSingleInstance m_singleInstance;
    SimMailboxTransport m_mailbox{m_runtime->uiThread()};
    SodiumSecretBox m_secrets;
    FreexlWorkbookReader m_workbooks;
};

// The real desktop and clipboard; everything that reaches outside the program only recorded, as
// in the simulated world (whose desktop the recording shell still opens its pages on).
class RehearsalPlatform : public SimulatedPlatform {
public:
    RehearsalPlatform(const std::string& keyPath, const std::string& workbookHelper,
                      std::unique_ptr<X11Desktop> desktop)
        : SimulatedPlatform(keyPath, workbookHelper), m_desktop(std::move(desktop))
    {
    }

    Clipboard& clipboard() override { return m_clipboard; }
    Desktop* desktop() override { return m_desktop.get(); }
    void onDesktopLost(std::function<void()> lost) override { m_desktop->onConnectionLost(std::move(lost)); }

private:
    QtClipboard m_clipboard{m_runtime->uiThread()};
    std::unique_ptr<X11Desktop> m_desktop;
};

} // namespace

bool Platform::useX11ForQt()
{
    const char* display = std::getenv("DISPLAY");
    // The display is opened just to see whether it can be reached; the connection is dropped again
    // at once. A DISPLAY that is set but refuses the connection thus counts as no display.
    if (display == nullptr || *display == '\0' || X11Desktop::open() == nullptr) {
        return false;
    }
    // The last argument replaces a value already set in the environment. Qt reads the variable
    // when the application object is created, so a later call would have no effect.
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    return true;
}

std::unique_ptr<Platform> Platform::createRehearsal(const std::string& keyPath,
                                                    const std::string& workbookHelper)
{
    std::unique_ptr<X11Desktop> desktop = X11Desktop::open();
    if (!desktop) {
        return nullptr;
    }
    return std::make_unique<RehearsalPlatform>(keyPath, workbookHelper, std::move(desktop));
}

void Platform::onDesktopLost(std::function<void()>) {}

// Every platform listens on real loopback TCP: the bridge that talks to it is a real program.
std::unique_ptr<TcpServer> Platform::createTcpServer()
{
    return std::make_unique<QtTcpServer>();
}

std::unique_ptr<Platform> Platform::createDesktop()
{
    return std::make_unique<DesktopPlatform>();
}

std::unique_ptr<Platform> Platform::createWithoutDesktop()
{
    return std::make_unique<DesktopPlatform>(false);
}

Platform::Simulated Platform::createSimulated(const std::string& keyPath,
                                              std::optional<Acceleration> acceleration,
                                              const std::string& workbookHelper)
{
    std::unique_ptr<Runtime> runtime;
    if (acceleration) {
        runtime = std::make_unique<AcceleratedRuntime>(acceleration->startMillis, acceleration->speed);
    }
    auto platform = std::make_unique<SimulatedPlatform>(keyPath, workbookHelper, std::move(runtime));
    SimDesktop& desktop = platform->simDesktop();
    return {std::move(platform), desktop};
}

std::unique_ptr<HtmlEditor> Platform::createHtmlEditor(QTextEdit& view)
{
    // clipboard() is virtual, so the editor gets the simulated clipboard in the sandbox and the
    // real one in a rehearsal.
    return std::make_unique<QtHtmlEditor>(view, clipboard());
}

std::string Platform::workbookHelper()
{
    return InstallLayout::ofProcess().helper(HelperPrograms::kWorkbookProgram).string();
}

std::string Platform::secretKeyPath()
{
    // An empty XDG_CONFIG_HOME counts as unset. With HOME=/home/u the path is then
    // /home/u/.config/xuediao/secret.key, and without HOME it is relative to the working
    // directory.
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return std::string(config) + "/xuediao/secret.key";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/xuediao/secret.key";
}
