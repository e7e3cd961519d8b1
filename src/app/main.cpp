#include "app/AppResources.h"
#include "app/Application.h"
#include "app/AuthorizationWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/InstallCheck.h"
#include "app/Platform.h"
#include "app/StartupWindow.h"
#include "settings/InstallLayout.h"

#include <QApplication>
#include <QIcon>

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    AuthorizationWindow::prepareProcess();
    // The chat clients are driven on the X display; the clipboard must be that server's too.
    Platform::useX11ForQt();
    QApplication qt(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    // --check-install: start, lay out the program folder, say where everything was found, end.
    const bool checkInstall = std::find(args.begin(), args.end(), "--check-install") != args.end();

    const InstallLayout layout = InstallLayout::ofProcess();
    if (layout.installed()) {
        useDataFolder(layout.dataDir());
    }
    initAppResources();
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("xuediao"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("xuediao"), QIcon(QStringLiteral("app:header/logo.png"))));

    // Absolute, so that the temporary-folder check sees the whole path.
    AppPaths paths(std::filesystem::absolute(AppPaths::resolve(args).root()));
    const std::filesystem::path root = paths.root();

    const auto platform = Platform::createDesktop();
    GuiMessageDialog dialog;
    Application application(std::move(paths), *platform, dialog,
                            QCoreApplication::applicationFilePath().toStdString(),
                            StartupWindow::kRevealDelayMs);
    application.setQuitHandler([] { QCoreApplication::quit(); });
    if (!application.start()) {
        if (checkInstall) {
            std::cerr << "xuediao: ended at start-up: another copy runs, or it was started from a temporary "
                         "folder\n";
        }
        return checkInstall ? 1 : 0;
    }
    if (checkInstall) {
        std::cout << InstallCheck::report(layout, root) << std::flush;
        return 0;
    }
    return QApplication::exec();
}
