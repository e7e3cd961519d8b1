#pragma once

#include "channels/GroupLists.h"
#include "engine/Channel.h"
#include "engine/EngineRunControl.h"
#include "engine/EntryPosting.h"
#include "engine/EntryPreparer.h"
#include "engine/MessageFilters.h"
#include "engine/PostingProgress.h"
#include "engine/PostingReport.h"
#include "engine/SendHealth.h"
#include "engine/SendLimits.h"
#include "engine/SendPauses.h"
#include "engine/StartChecks.h"
#include "engine/WindowClasses.h"
#include "engine/WorkerThreads.h"
#include "log/ActivityLog.h"
#include "log/SentCounter.h"
#include "platform/Desktop.h"
#include "platform/MessageDialog.h"
#include "platform/Runtime.h"
#include "pool/CoordinationFlags.h"
#include "pool/SendPool.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

// Empties the send pool into the user's groups. While it runs, one worker repeats the cycle: wait
// for its turn and for a waiting entry, mark the entry sent, post it to every enabled channel, then
// the entry pause. The run state is the caption of 按钮_开始发送; the start button and the
// scheduled plans change it under one lock.
class SendEngine : public EngineRunControl {
public:
    enum class RunState { Idle, Running };

    struct Deps {
        Runtime& runtime;
        SettingsStore& settings;
        const GroupLists& groups;
        SendPool& pool;
        CoordinationFlags& flags;
        ActivityLog& log;
        SentCounter& sentCounter;
        MessageDialog& dialog;
        Desktop& desktop;
        EntryPreparer& preparer;
        Channels channels;
        MessageFilters& filters;
        const PostingReport& report;
        WindowClasses classes;
        SendHealth* health = nullptr; // the send records and limits; nullptr: none
    };

    static constexpr std::string_view kStartCaption = "开始发送";
    static constexpr std::string_view kStopCaption = "停止发送";
    static constexpr std::string_view kStoppedBeforeAnyGroup =
        "发送已停止，本条数据还没有发送到任何群，改回未发！";
    // A stop between the groups of an entry: it waits again and goes only to the others.
    static constexpr std::string_view kStoppedBetweenGroups = " 个群，改回未发，下次只发其余的群！";
    static constexpr std::string_view kResumed = " 个群，这次只发其余的群！";
    static constexpr int kFlagPollMs = 1000;
    static constexpr int kEmptyPoolPollMs = 5000;
    static constexpr int kFailurePauseMs = 5000;
    // While the limits hold every entry back, the engine looks again at least this often (a
    // resume by the user, changed settings).
    static constexpr int kHoldPollMs = 60'000;

    explicit SendEngine(Deps deps);
    ~SendEngine() override;
    SendEngine(const SendEngine&) = delete;
    SendEngine& operator=(const SendEngine&) = delete;

    // 按钮_开始发送: start() while idle, stop() while running.
    void buttonClicked();
    // Runs the start checks; the first that fails is shown in the message dialog and the engine
    // stays idle. True when the worker was started. Posting through the QQ bot, the worker asks
    // the bot first (network calls, off the UI thread): when it is not ready, the engine is idle
    // again and the problem is shown.
    bool start();
    // Back to idle at once: clears the busy flag and has the worker end at its next wait or step,
    // wherever it is. Nothing is saved. The entry in hand waits again, to go only to the groups it
    // has not reached yet (in the WeChat batch mode it stays marked sent once a group has it).
    void stop();
    // Where the groups that stopped entries reached are kept, so that they outlive a restart.
    void keepProgressIn(std::filesystem::path file) { m_progress.keepIn(std::move(file)); }
    // For closing: stops, and refuses every later start, by the button or by a plan. Its workers
    // may still be inside a call that needs the UI thread; allWorkersEnded() says when they are gone.
    void end();

    RunState state() const;
    static std::string_view caption(RunState state);
    // Observers run under the run-state lock, on the thread that changed it: keep them short, never
    // call back into the engine (a view posts the change to its own thread).
    using StateObserver = std::function<void(RunState)>;
    void addStateObserver(StateObserver observer);

    bool startForPlan(const std::function<void()>& starting) override;
    bool stopForPlan(const std::function<void()>& stopping) override;

    // One cycle on the calling thread (the worker calls it in a loop). False when the run was stopped.
    bool runCycle(Waiter& waiter);

    // The start checks, also those of the plan runner's switch-on.
    const StartChecks& checks() const { return m_checks; }

    // The WeChat batch mode's place in its pass over the WeChat groups; it survives stop and start.
    int wechatCursor() const { return m_wechatCursor.load(); }
    // Waits until the workers of earlier runs have ended. Never on a thread they may wait for
    // (the UI thread, while they may be inside a clipboard call).
    void joinStopped();
    // No worker, running or stopped, is left.
    bool allWorkersEnded() const;

private:
    bool startLocked(bool asksTheBot = false);
    void setStateLocked(RunState state);
    void run(std::stop_token token, bool asksTheBot);
    // The bot's start check, on the worker; false (the run over) when it failed or was stopped.
    bool botReady(Waiter& waiter);
    bool waitForTurn(Waiter& waiter);
    // Waits while the quiet hours hold or every channel that is on rests or is at its caps;
    // logs each hold once. False when the run was stopped.
    bool waitOutHolds(Waiter& waiter);
    struct Hold {
        std::string line; // for the log
        std::int64_t untilMs = 0;
    };
    std::optional<Hold> currentHold();
    // Mobile Taobao is the only channel and its session was refused: nothing can go out until
    // the account logs in again.
    bool waitsForLogin() const;
    // The busy flag is set and cleared only by a run that is not stopped, under the run-state
    // lock, so that a stopped worker never leaves it set nor clears a newer run's flag.
    bool beginEntry(Waiter& waiter);
    // Takes the next waiting entry, unless the run was stopped: one step under the run-state
    // lock, so that a stop never leaves one more row marked sent.
    std::optional<SendPool::Taken> takeNext(Waiter& waiter);
    bool endEntry(Waiter& waiter);
    // What an earlier take of the entry reached, and whether this take may leave those groups out.
    struct Progress {
        std::string key;
        std::optional<PostingProgress::Record> earlier;
        std::size_t position = 0;
        bool resumable = false;
    };
    bool finishEntry(EntryPosting::Ending ending, const EntryPosting& posting, const SendPool::Taken& taken,
                     const Settings& settings, Waiter& waiter, const Progress& progress);
    // The entry in hand when the run was stopped.
    void stoppedInEntry(const EntryPosting& posting, EntryId entry, const Progress& progress);
    // A channel that came to rest during the entry owes it to the groups that did not get it.
    void keepOwed(const EntryPosting& posting, const SendPool::Taken& taken);
    // What a channel that is on and may post again still owes, oldest first.
    std::optional<SendHealth::Owed> nextOwed(const Settings& settings);
    bool owesSomething();
    // Sends an owed entry to its groups of its channel, once; false when the run was stopped.
    bool sendOwed(SendHealth::Owed owed, const Settings& settings, Waiter& waiter);
    EntryPosting::Services postingServices();

    Deps m_deps;
    StartChecks m_checks;
    SendPauses m_pauses;
    std::atomic<int> m_wechatCursor{0};
    PostingProgress m_progress;
    std::vector<std::string> m_limitProblems; // last logged (the worker's only)

    mutable std::mutex m_runMutex;
    RunState m_state = RunState::Idle;
    bool m_ended = false; // closing: no start any more
    std::vector<StateObserver> m_observers;
    WorkerThreads m_workers; // last: its workers are ended before the rest goes
};
