#include "app/Platform.h"

#include "platform/linux/LinuxPower.h"
#include "platform/linux/LinuxProcesses.h"
#include "platform/linux/LinuxShell.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "platform/linux/SodiumSecretBox.h"
#include "platform/qt/QtClipboard.h"
#include "platform/qt/QtMailboxTransport.h"
#include "platform/qt/QtRuntime.h"
#include "platform/x11/X11Desktop.h"

#include <cstdlib>

namespace {

class DesktopPlatform : public Platform {
public:
    Runtime& runtime() override { return m_runtime; }
    Clipboard& clipboard() override { return m_clipboard; }
    Shell& shell() override { return m_shell; }
    Processes& processes() override { return m_processes; }
    Power& power() override { return m_power; }
    SingleInstance& singleInstance() override { return m_singleInstance; }
    MailboxTransport& mailbox() override { return m_mailbox; }
    SecretBox& secrets() override { return m_secrets; }
    Desktop* desktop() override { return m_desktop.get(); }

private:
    QtRuntime m_runtime;
    QtClipboard m_clipboard{m_runtime.uiThread()};
    LinuxShell m_shell;
    LinuxProcesses m_processes;
    LinuxPower m_power;
    LinuxSingleInstance m_singleInstance;
    QtMailboxTransport m_mailbox;
    SodiumSecretBox m_secrets{Platform::secretKeyPath()};
    std::unique_ptr<X11Desktop> m_desktop = X11Desktop::open(); // null without an X display
};

} // namespace

std::unique_ptr<Platform> Platform::createDesktop()
{
    return std::make_unique<DesktopPlatform>();
}

std::string Platform::secretKeyPath()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config != nullptr && *config != '\0') {
        return std::string(config) + "/xuediao/secret.key";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : ".") + "/.config/xuediao/secret.key";
}
