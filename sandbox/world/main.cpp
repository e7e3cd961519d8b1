#include "app/AuthorizationWindow.h"
#include "app/Platform.h"
#include "world/SandboxOptions.h"
#include "world/SandboxWorld.h"

#include <QApplication>
#include <QtGlobal>

#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool hasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

QtMessageHandler g_passOn = nullptr;

// What Qt's offscreen platform says about the windows it cannot raise, activate or size as a
// screen would; a headless world has no screen, so that is expected, not news for the terminal.
bool offscreenChatter(const QMessageLogContext& context, const QString& message)
{
    const std::string_view category = context.category != nullptr ? context.category : "";
    return category.starts_with("qt.qpa") || message.startsWith("This plugin does not support") ||
           message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set");
}

void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type != QtFatalMsg && type != QtCriticalMsg && offscreenChatter(context, message)) {
        return;
    }
    if (g_passOn != nullptr) {
        g_passOn(type, context, message);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    std::string error;
    std::optional<SandboxOptions> options =
        SandboxOptions::parse(std::vector<std::string>(argv, argv + argc), error);
    if (!options) {
        std::cerr << "xuediao-sandbox: " << error << "\n" << SandboxOptions::usage() << std::endl;
        return 64;
    }
    if (options->help) {
        std::cout << SandboxOptions::usage() << std::endl;
        return 0;
    }
    if (options->desktop == SandboxOptions::Desktop::X11) {
        // The clients read the clipboard of the X display the program drives.
        if (!Platform::useX11ForQt()) {
            std::cerr << "xuediao-sandbox: --desktop x11 needs an X display (DISPLAY)" << std::endl;
            return 1;
        }
    } else {
        options->headless = options->headless || !hasDisplay();
        if (options->headless && std::getenv("QT_QPA_PLATFORM") == nullptr) {
            setenv("QT_QPA_PLATFORM", "offscreen", 1);
        }
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        if (options->headless && platform != nullptr && std::string_view(platform) == "offscreen") {
            g_passOn = qInstallMessageHandler(quietOffscreen);
        }
    }
    AuthorizationWindow::prepareProcess();
    QApplication qt(argc, argv);
    SandboxWorld world(std::move(*options));
    if (const std::optional<std::string> problem = world.start()) {
        std::cerr << "xuediao-sandbox: " << *problem << std::endl;
        return 1;
    }
    return QApplication::exec();
}
