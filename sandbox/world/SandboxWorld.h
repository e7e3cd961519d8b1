#pragma once

#include "app/GuiMessageDialog.h"
#include "app/Platform.h"
#include "settings/AppPaths.h"
#include "world/ChatWindow.h"
#include "world/DeliveryCheck.h"
#include "world/MonitoredGroup.h"
#include "world/PostingAccount.h"
#include "world/QqBotGroups.h"
#include "world/SampleServices.h"
#include "world/SandboxOptions.h"
#include "world/WorldDay.h"
#include "world/WorldPlan.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstddef>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

class Application;
class MainSession;

// The whole sandbox world in one process: the fake services with the sample catalogue, a program
// folder pointing at them, the simulated QQ and WeChat groups, the mobile-Taobao groups of the
// fake gateway, the world's QQ bot in the QQ groups, and the real program on top, whose start button the
// world presses once the program has loaded and the alliance and sending-account logins have been handed in.
// It then watches what the groups receive; a headless run ends with exit code 0 once every deal reached every
// group as it should, and 1 with the reason on stderr otherwise.
//
// As a rehearsal (--desktop x11) the program posts into the real windows of the X display
// through the real clipboard instead; the world cannot look into those clients, so it goes by
// the program's own account of what it sent (PostingAccount). Lives on the UI thread.
class SandboxWorld {
public:
    static constexpr int kPollMs = 200;
    static constexpr int kShutdownGraceMs = 15000;
    static constexpr std::size_t kReportedLogLines = 5;

    explicit SandboxWorld(SandboxOptions options);
    ~SandboxWorld();

    // Starts the fakes, writes the program folder and starts the program on it; what failed, if
    // anything. Run the event loop afterwards; it ends with the run's exit code.
    std::optional<std::string> start();

private:
    enum class Stage { Loading, LoggingIn, Sending, Delivered, Ending };

    std::optional<std::string> prepareRoot();
    std::optional<std::string> writeFolder();
    void openGroups();
    void startProgram();
    void printLog();
    // Lines on stdout, whole, from any thread.
    void print(const std::string& line);
    void say(const std::string& line);
    void poll();
    void pressStart();
    // The bot in the monitored group and the bridge, once the program's server listens.
    void startMonitoredGroup();
    void postInMonitoredGroup();
    void watchDelivery();
    void watchAccount();
    bool rehearsal() const { return m_options.desktop == SandboxOptions::Desktop::X11; }
    // A day of sending (--day): new products from the sources, the hours' notes, the end.
    void runDay();
    void offer(WorldPlan::Source source);
    void clearLeftDrafts();
    void noteHour(int hour);
    void judgeDay(std::int64_t now);
    // What every group received so far: the simulated clients' messages, then the mobile-Taobao
    // groups' as the gateway recorded them, then the QQ bot's groups'.
    std::vector<SimMessage> delivered() const;
    void checkQuestions();
    std::string lastLogLines() const;
    // Ends a headless run: the program is closed the way a user closes it, so it saves and ends
    // its workers; if that hangs, the process ends anyway after kShutdownGraceMs.
    void finish(int code, const std::string& message);
    MainSession* session() const;

    SandboxOptions m_options;
    WorldPlan m_plan;
    std::unique_ptr<WorldDay> m_day;
    std::size_t m_supplied = 0;
    int m_nextHour = 1;
    std::vector<std::size_t> m_groupDeals; // deals posted in the monitored group, for repeats
    std::ofstream m_dayLog;                // every line of the program's log (written under its lock)
    DeliveryCheck m_check{m_plan};
    PostingAccount m_account{m_plan};
    SampleServices m_services;
    std::unique_ptr<QTemporaryDir> m_temporary;
    std::filesystem::path m_root;
    std::unique_ptr<AppPaths> m_paths;
    std::unique_ptr<Platform> m_platform;
    SimDesktop* m_desktop = nullptr;
    std::unique_ptr<QqBotGroups> m_qqBot; // when the QQ groups go through the bot
    // A rehearsal through the bot: its QQ groups alone, judged by what the bot received.
    std::unique_ptr<WorldPlan> m_botPlan;
    std::unique_ptr<DeliveryCheck> m_botCheck;
    GuiMessageDialog m_dialog;
    std::unique_ptr<Application> m_app;
    std::unique_ptr<ChatWindow> m_chat;
    std::unique_ptr<MonitoredGroup> m_group;
    Stage m_stage = Stage::Loading;
    std::size_t m_expectedQuestions = 0;
    std::size_t m_arrived = 0;
    int m_exitCode = 0;
    QElapsedTimer m_elapsed;
    std::mutex m_outputMutex;
    QTimer m_poll;
};
