#pragma once

#include "engine/Broadcast.h"
#include "engine/EngineRunControl.h"
#include "engine/StartChecks.h"
#include "engine/WorkerThreads.h"
#include "log/ActivityLog.h"
#include "platform/MessageDialog.h"
#include "platform/Power.h"
#include "platform/Runtime.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string_view>

// Runs the scheduled plans while 选择框_定时 is ticked: every 10 seconds each plan is checked, and a
// plan fires once a day when the local hour and minute are its own.
class PlanRunner {
public:
    static constexpr int kRoundMs = 10000;
    static constexpr std::string_view kSwitchedOn = "定时计划已经开启！";

    struct Deps {
        Runtime& runtime;
        SettingsStore& settings;
        ActivityLog& log;
        MessageDialog& dialog;
        const StartChecks& checks;
        EngineRunControl& engine;
        Broadcast& broadcast;
        Power& power;
        // The program's save (settings, group lists and pool), made before a shutdown.
        std::function<bool()> save;
        // Called on the runner's thread after a plan's last-run date was written.
        std::function<void()> plansChanged;
        // Called on the runner's thread when the QQ bot's check failed after the box was ticked:
        // 选择框_定时 is to show cleared again.
        std::function<void()> boxCleared;
    };

    explicit PlanRunner(Deps deps);
    ~PlanRunner();
    PlanRunner(const PlanRunner&) = delete;
    PlanRunner& operator=(const PlanRunner&) = delete;

    // 选择框_定时 was clicked and now shows ticked. Ticking runs the switch-on checks: the first that
    // fails is shown and the runner stays off; clearing switches the runner off. Returns whether
    // the box is to show ticked (never once end() was called). Posting through the QQ bot, the
    // runner's thread asks the bot before the first round (network calls, off the UI thread);
    // when it is not ready the runner switches off, boxCleared is called and the problem shown.
    bool boxClicked(bool ticked);
    // From now on there is no desktop and nobody to answer (a service): switching on takes the
    // checks of StartChecks::forPlansWithoutDesktop, and a refusal is one log line, not a question.
    void withoutDesktop();
    static constexpr const char* kNotSwitchedOn = "定时计划没有开启：";
    bool isOn() const;

    // One pass over the plans, on the calling thread.
    void runRound(Waiter& roundWaiter);

    // Waits until the threads of runs switched off have ended (see WorkerThreads::joinStopped).
    void joinStopped();
    // For closing: switches off for good and cuts a running broadcast or shutdown request short.
    // Its worker may still be inside a call that needs the UI thread; allWorkersEnded() says when
    // it has gone.
    void end();
    bool allWorkersEnded() const;

private:
    std::optional<std::string> refusal(const Settings& s) const;
    void refuse(const std::string& message);
    void switchOff();
    void run(std::stop_token token, bool asksTheBot);
    // The bot's switch-on check, on the runner's thread; false (switched off) when it failed or
    // the runner was switched off meanwhile.
    bool botReady(std::stop_token token);
    void fire(std::size_t index, const ListFile::Row& plan, const std::string& today);
    // False when the plan is no longer where the round saw it (the user changed the list): it
    // does not fire now, and the next round finds it where it is.
    bool stamp(std::size_t index, const ListFile::Row& plan, const std::string& today);

    Deps m_deps;
    // Switching off ends the rounds at once but lets a running broadcast finish; only end() and
    // the runner's destruction cut a broadcast short.
    std::stop_source m_lifetime;
    std::atomic<bool> m_on{false};
    std::atomic<bool> m_withoutDesktop{false};
    mutable std::mutex m_switchMutex;
    WorkerThreads m_workers; // last: its workers are ended before the rest goes
};
