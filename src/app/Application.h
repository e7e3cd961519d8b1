#pragma once

#include "app/BrandingBlock.h"
#include "app/ProgramFolder.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

class GuiMessageDialog;
class MainSession;
class Platform;
class StartupWindow;

// The program's start: the checks, the program folder, the start-up window and, on "进入软件",
// the main window's session.
class Application {
public:
    static constexpr const char* kInstanceName = "蓝波科技雪貂M7";

    Application(AppPaths paths, Platform& platform, GuiMessageDialog& dialog,
                std::filesystem::path executable, int revealDelayMs);
    ~Application();

    // Runs the start-up steps and shows the start-up window. False when the program must end
    // now: it was started from a temporary folder (after telling the user) or another copy runs
    // on the program folder (see refusal()).
    bool start();
    // When another copy runs on the program folder: which one, for the command line
    // ("another copy already runs on the program folder /p (pid 1234, started 2027-01-03 18:10:05)").
    // Empty otherwise.
    const std::string& refusal() const { return m_refusal; }
    // "进入软件": hides the start-up window and opens the main window.
    void openMainWindow();

    // Runs on the UI thread once the settings and the pool are loaded.
    void setLoadedHandler(std::function<void()> loaded);
    // Ends the program once the user has confirmed closing and everything is saved.
    void setQuitHandler(std::function<void()> quit);

    StartupWindow* startupWindow() const { return m_startup.get(); }
    MainSession* session() const { return m_session.get(); }

    // The tutorial page and its pictures, as the program carries them.
    static std::vector<EmbeddedFile> tutorialFiles();

private:
    AppPaths m_paths;
    Platform& m_platform;
    GuiMessageDialog& m_dialog;
    std::filesystem::path m_executable;
    int m_revealDelayMs;
    ProgramFolder m_folder{m_paths};
    BrandingBlock m_branding;
    ServiceConfig m_services;
    // What reading services.ini found missing or damaged; the activity log shows it once it opens.
    std::vector<std::string> m_serviceNotes;
    std::function<void()> m_loaded;
    std::function<void()> m_quit;
    std::unique_ptr<StartupWindow> m_startup;
    std::unique_ptr<MainSession> m_session;
    std::jthread m_posterCleanup;
    std::string m_refusal;
};
