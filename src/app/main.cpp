#include "app/AppResources.h"
#include "app/Application.h"
#include "app/AuthorizationWindow.h"
#include "app/CommandLine.h"
#include "app/GuiMessageDialog.h"
#include "app/InstallCheck.h"
#include "app/Platform.h"
#include "app/ServiceMode.h"
#include "app/ServiceStatusCommand.h"
#include "app/StartupWindow.h"
#include "platform/linux/PrivateFolder.h"
#include "settings/InstallLayout.h"

#include <QApplication>
#include <QIcon>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    // Read before the application object exists: help, the version and a refusal need no
    // display, and a mistyped option starts nothing.
    const std::vector<std::string> args(argv, argv + argc);
    const CommandLine line = CommandLine::parse(args);
    switch (line.action) {
    case CommandLine::Action::Help:
        std::cout << CommandLine::help() << std::flush;
        return 0;
    case CommandLine::Action::Version:
        std::cout << CommandLine::version() << std::flush;
        return 0;
    case CommandLine::Action::Refuse:
        std::cerr << "xuediao: " << line.error << "\n" << CommandLine::usage() << std::flush;
        return 2;
    case CommandLine::Action::Run:
        break;
    }
    if (line.service) {
        return ServiceMode::run(line, argc, argv);
    }
    if (line.status) {
        return ServiceStatusCommand::run(line);
    }

    AuthorizationWindow::prepareProcess();
    // The chat clients are driven on the X display; the clipboard must be that server's too.
    Platform::useX11ForQt();
    QApplication qt(argc, argv);

    const InstallLayout layout = InstallLayout::ofProcess();
    if (layout.installed()) {
        useDataFolder(layout.dataDir());
    }
    initAppResources();
    // Ties the windows to the installed desktop entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("xuediao"));
    QApplication::setWindowIcon(
        QIcon::fromTheme(QStringLiteral("xuediao"), QIcon(QStringLiteral("app:header/logo.png"))));

    AppPaths::RootSources sources = AppPaths::fromProcess({});
    sources.rootOption = line.root;
    // Absolute, so that the temporary-folder check sees the whole path.
    AppPaths paths(std::filesystem::absolute(AppPaths::resolveRoot(sources)));
    const std::filesystem::path root = paths.root();

    // This folder's mailboxes, for the program and the helpers it starts (they inherit it).
    setenv(PrivateFolder::kMailboxFolderVariable, PrivateFolder::forProgramFolder(root.string()).c_str(), 1);
    const auto platform = Platform::createDesktop();
    GuiMessageDialog dialog;
    Application application(std::move(paths), *platform, dialog,
                            QCoreApplication::applicationFilePath().toStdString(),
                            StartupWindow::kRevealDelayMs);
    application.setQuitHandler([] { QCoreApplication::quit(); });
    if (!application.start()) {
        if (!application.refusal().empty()) {
            std::cerr << "xuediao: " << application.refusal() << "\n";
        } else if (line.checkInstall) {
            std::cerr << "xuediao: ended at start-up: it was started from a temporary folder\n";
        }
        return 1;
    }
    if (line.checkInstall) {
        std::cout << InstallCheck::report(layout, root) << std::flush;
        return 0;
    }
    return QApplication::exec();
}
