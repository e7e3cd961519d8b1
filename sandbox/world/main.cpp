#include "app/AuthorizationWindow.h"
#include "app/Platform.h"
#include "world/SandboxOptions.h"
#include "world/SandboxWorld.h"

#include <QApplication>

#include <cstdlib>
#include <iostream>
#include <string>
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
