#pragma once

#include "app/Application.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/Platform.h"
#include "platform/sim/SimDesktop.h"
#include "settings/AppPaths.h"
#include "world/QqBotGroups.h"
#include "world/SampleServices.h"
#include "world/WorldPlan.h"

#include <QTemporaryDir>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The real program in this process on the offscreen platform, as the sandbox world runs it: the
// fake services, a program folder of a logged-in user with QQ and WeChat groups on the simulated
// desktop and mobile-Taobao groups on the fake H5 gateway, the sample deals at the head of the
// send pool and, behind them, fillerRows waiting deals of invented items. With qqThroughBot the QQ
// groups are posted through the sandbox's QQ bot on 127.0.0.1 (real HTTP), its account's messages
// the program's default gap apart. Lives on the UI thread.
class ProgramWorld {
public:
    static constexpr std::size_t kSampleDeals = 3;

    // Takes the simulated platform and gives the one the program runs on (a wrapper that looks on).
    using PlatformWrapper = std::function<std::unique_ptr<Platform>(std::unique_ptr<Platform>)>;

    explicit ProgramWorld(std::size_t fillerRows, PlatformWrapper wrap = {}, bool qqThroughBot = false);
    ~ProgramWorld();

    // Writes the folder; false (with the reason on stderr) when that failed.
    bool prepare();
    // The start-up window's steps; openMainWindow then shows the main window and starts the loads.
    bool startProgram();
    void openMainWindow();
    bool loaded() const { return m_loaded; }
    // Hands in the alliance and mobile-Taobao logins, as the helper programs would.
    void logIn();
    bool loggedIn();
    bool quit() const { return m_quit; }

    // Runs the event loop until done() holds; false after timeoutMs.
    static bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 600000);

    MainSession& session() { return *m_app->session(); }
    GuiMessageDialog& dialog() { return m_dialog; }
    SimDesktop& desktop() { return *m_desktop; }
    // What every group received: the chat clients' messages, the H5 gateway's and the QQ bot's.
    std::vector<SimMessage> delivered() const;
    const WorldPlan& plan() const { return m_plan; }
    const std::filesystem::path& root() const { return m_root; }
    std::size_t poolFileSize() const;

    // A deal text like the sources queue, for an item nobody sells.
    static std::string fillerText(std::size_t i);

private:
    bool writePool(const std::vector<std::string>& pictureUrls) const;

    std::size_t m_fillerRows;
    PlatformWrapper m_wrap;
    WorldPlan m_plan;
    SampleServices m_services;
    QTemporaryDir m_temporary;
    std::filesystem::path m_root;
    std::unique_ptr<AppPaths> m_paths;
    std::unique_ptr<Platform> m_platform;
    SimDesktop* m_desktop = nullptr;
    std::unique_ptr<QqBotGroups> m_qqBot;
    GuiMessageDialog m_dialog;
    std::unique_ptr<Application> m_app;
    bool m_loaded = false;
    bool m_quit = false;
};
