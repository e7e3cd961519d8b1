#include "app/Application.h"
#include "app/AuthorizationWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/Platform.h"
#include "app/StartupWindow.h"

#include <QApplication>

#include <filesystem>
#include <string>
#include <vector>

int main(int argc, char* argv[])
{
    AuthorizationWindow::prepareProcess();
    // The chat clients are driven on the X display; the clipboard must be that server's too.
    Platform::useX11ForQt();
    QApplication qt(argc, argv);
    const std::vector<std::string> args(argv, argv + argc);
    // Absolute, so that the temporary-folder check sees the whole path.
    AppPaths paths(std::filesystem::absolute(AppPaths::resolve(args).root()));

    const auto platform = Platform::createDesktop();
    GuiMessageDialog dialog;
    Application application(std::move(paths), *platform, dialog,
                            QCoreApplication::applicationFilePath().toStdString(),
                            StartupWindow::kRevealDelayMs);
    application.setQuitHandler([] { QCoreApplication::quit(); });
    if (!application.start()) {
        return 0;
    }
    return QApplication::exec();
}
