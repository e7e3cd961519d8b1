#include "app/Application.h"

#include "app/AppResources.h"
#include "app/CoolqPackages.h"
#include "app/GuiMessageDialog.h"
#include "app/HelperPrograms.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/Platform.h"
#include "app/StartupWindow.h"
#include "platform/SingleInstance.h"
#include "settings/ServiceSecrets.h"

#include <QFile>

Application::Application(AppPaths paths, Platform& platform, GuiMessageDialog& dialog,
                         std::filesystem::path executable, int revealDelayMs)
    : m_paths(std::move(paths)), m_platform(platform), m_dialog(dialog), m_executable(std::move(executable)),
      m_revealDelayMs(revealDelayMs)
{
}

Application::~Application() = default;

std::vector<EmbeddedFile> Application::tutorialFiles()
{
    initAppResources();
    std::vector<EmbeddedFile> files;
    for (const char* name : {"name.html", "1.png", "2.png", "3.png"}) {
        QFile resource(QString("app:tutorial/") + name);
        resource.open(QIODevice::ReadOnly);
        files.push_back({std::string("html/") + name, resource.readAll().toStdString()});
    }
    return files;
}

bool Application::start()
{
    // Nothing may be written before this check: the folder is about to vanish with the archive.
    if (ProgramFolder::isTemporary(m_paths.root())) {
        m_dialog.ask("请先解压后再运行软件！");
        return false;
    }
    SingleInstance& instance = m_platform.singleInstance();
    const std::string root = m_paths.root().string();
    if (!instance.tryAcquire(root, kInstanceName)) {
        m_refusal = "another copy already runs on the program folder " + root;
        if (const auto holder = instance.holder(root, kInstanceName)) {
            m_refusal += " (pid " + std::to_string(holder->pid) + ", started " + holder->started + ")";
        }
        return false;
    }
    m_branding = BrandingBlock::read(m_executable);
    m_folder.prepare(tutorialFiles());
    CoolqPackages::layOut(m_paths, CoolqPackages::embedded(), m_platform.processes(),
                          *m_platform.runtime().createWaiter());
    m_services = ServiceConfig::load(m_paths.services(), &m_serviceNotes);
    ServiceSecrets::settle(m_services, m_paths.services(), m_platform.secrets(), m_serviceNotes);
    HelperPrograms::linkLogins(m_paths, m_services, m_executable);
    HelperPrograms::linkDeals(m_paths, m_services, m_executable);
    m_posterCleanup = std::jthread([this] { m_folder.deleteOldPosters(); });

    m_startup = std::make_unique<StartupWindow>(
        QString::fromStdString(m_branding.startupTitle(m_services.makerWebAddress)), m_dialog,
        [this](const std::function<void(const std::string&)>& status) { m_folder.cleanCache(status); },
        m_revealDelayMs);
    QObject::connect(m_startup.get(), &StartupWindow::enterRequested, [this] { openMainWindow(); });
    m_dialog.setParentWindow(m_startup.get());
    m_startup->show();
    return true;
}

void Application::openMainWindow()
{
    m_session = std::make_unique<MainSession>(m_paths, m_platform, m_dialog, m_branding, m_services);
    m_session->setQuitHandler(m_quit);
    m_session->show(m_loaded);
    // After the welcome line: what reading services.ini found missing or damaged.
    for (const std::string& note : m_serviceNotes) {
        m_session->log().add(note);
    }
    m_startup->hide();
}

void Application::setLoadedHandler(std::function<void()> loaded)
{
    m_loaded = std::move(loaded);
}

void Application::setQuitHandler(std::function<void()> quit)
{
    m_quit = std::move(quit);
}
