// The recommended-deals helper: started by the program with the helpers' start word, from the
// RUdiz folder of the program folder, whose configuration it reads. It hands picked deals to the
// program through the program's mailbox and ends when the program ends.
#include "helpers/deals/DealsWindow.h"
#include "platform/qt/QtMailboxTransport.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"

#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>

namespace {

constexpr int kParentCheckMs = 2000;
// A test names a button to press once the list is shown, as a user would.
constexpr const char* kPressVariable = "XUEDIAO_DEALS_PRESS";

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The path it was started by, not the installed file a link under RUdiz points to.
    const std::filesystem::path self = std::filesystem::absolute(argv[0]);
    const AppPaths paths(self.parent_path().parent_path());
    const ServiceConfig services = ServiceConfig::parse(FileUtil::readFile(paths.services()).value_or(""));
    if (argc < 2 || services.helperStartWord.empty() || argv[1] != services.helperStartWord) {
        std::cerr << "xuediao-deals: the program starts this helper; it does not run on its own\n";
        return 2;
    }
    const auto handle = FileUtil::readFile(paths.helpers() / "hdtj.qz");
    if (!handle || handle->empty()) {
        std::cerr << "xuediao-deals: no program window named in " << (paths.helpers() / "hdtj.qz").string()
                  << "\n";
        return 2;
    }

    QtMailboxTransport mailbox;
    DealsWindow window(services, paths, mailbox);
    window.setWindowTitle(window.windowTitle() + " — 雪貂 " + QString::fromStdString(*handle));
    window.show();
    const char* press = std::getenv(kPressVariable);
    window.load([&window, name = QString::fromUtf8(press != nullptr ? press : "")] {
        if (auto* button = window.findChild<QPushButton*>(name); button != nullptr && !name.isEmpty()) {
            button->click();
        }
    });

    // The program is this helper's parent: once it is gone, so is the helper.
    const pid_t parent = getppid();
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [parent] {
        if (getppid() != parent) {
            QCoreApplication::quit();
        }
    });
    watch.start(kParentCheckMs);
    return app.exec();
}
