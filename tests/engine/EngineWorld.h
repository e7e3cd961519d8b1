#pragma once

#include "channels/GroupLists.h"
#include "engine/Broadcast.h"
#include "engine/Channel.h"
#include "engine/EntryPreparer.h"
#include "engine/MessageFilters.h"
#include "engine/PlanRunner.h"
#include "engine/PostingReport.h"
#include "engine/SendEngine.h"
#include "engine/SendHealth.h"
#include "engine/StartChecks.h"
#include "fakes/TempDir.h"
#include "log/ActivityLog.h"
#include "log/SentCounter.h"
#include "log/StatusLine.h"
#include "platform/SecretBox.h"
#include "platform/sim/SimPlatform.h"
#include "pool/CoordinationFlags.h"
#include "pool/PoolFile.h"
#include "pool/PoolMemory.h"
#include "pool/SendPool.h"
#include "settings/SettingsStore.h"

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Everything that happened, in order, one line each: "log:<text>", "prepare:<channel>:<pid>",
// "report:<channel>:<group>", "QQ→<window>:<text>", "微信→<window>/<group>:<text>",
// "手淘图→<group id>:<url>", "手淘文→<group id>:<text>", "QQ机器人→<group id>/<group>:<text>",
// "wait:<ms>".
class Journal {
public:
    void add(std::string line);
    std::vector<std::string> lines() const;
    // The lines that start with prefix, in order.
    std::vector<std::string> starting(const std::string& prefix) const;
    bool contains(const std::string& line) const;
    void clear();

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

// Ready for every channel unless a test answers otherwise: the text is the entry's text and the
// channel, the item id the entry's text.
class FakePreparer : public EntryPreparer {
public:
    using Answer = std::function<PreparedEntry(const PrepareRequest&, const PoolEntry&)>;

    FakePreparer(SendPool& pool, Journal& journal) : m_pool(pool), m_journal(journal) {}
    PreparedEntry prepare(const PrepareRequest& request, Waiter& waiter) override;
    void answer(Answer answer);
    static PreparedEntry ready(const PrepareRequest& request, const PoolEntry& entry);

private:
    SendPool& m_pool;
    Journal& m_journal;
    std::mutex m_mutex;
    Answer m_answer;
};

// Puts the message on the simulated clipboard and types it into the chat window, as the QQ client
// would take it; opens group shortcuts through the simulated shell.
class FakeQq : public Channel::Qq {
public:
    FakeQq(SimPlatform& sim, Journal& journal) : m_sim(sim), m_journal(journal) {}
    void putOnClipboard(const std::string& message) override;
    void putTextOnClipboard(const std::string& text) override;
    SendOutcome pasteAndSend(WindowId window, Waiter& waiter) override;
    std::vector<std::string> groupShortcuts() override;
    bool openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                       const QqGroupChannel::OpenedGroupSender& send) override;
    bool hasMergedWindow() override;

    static constexpr const char* kShortcutFolder = "/sim/QQ群文件夹";

private:
    SimPlatform& m_sim;
    Journal& m_journal;
};

class FakeWeChat : public Channel::WeChat {
public:
    FakeWeChat(SimPlatform& sim, Journal& journal) : m_sim(sim), m_journal(journal) {}
    SendOutcome send(WindowId window, const std::string& message, const std::string& group,
                     Waiter& waiter) override;

private:
    SimPlatform& m_sim;
    Journal& m_journal;
};

// A QQ bot that knows the groups it is given and takes every message, unless told to refuse a
// group's (the bot's own no) or that a group's send gets no answer.
class FakeQqBot : public Channel::QqBot {
public:
    explicit FakeQqBot(Journal& journal) : m_journal(journal) {}
    std::optional<std::vector<QqBotChannel::Group>> groupList(Waiter& waiter) override;
    SendOutcome send(const std::string& groupId, const std::string& groupName, const std::string& message,
                     Waiter& waiter) override;
    std::optional<std::string> startProblem(const std::vector<GroupEntry>& groups, int timeoutSeconds,
                                            std::stop_token stop) override;
    std::string account() const override { return "10086"; }

    void setGroups(std::optional<std::vector<QqBotChannel::Group>> groups);
    void refuse(const std::string& groupId, std::string reason);
    // The send to the group fails as a bot that stopped answering: "712 服务器未响应!".
    void unanswered(const std::string& groupId);

private:
    Journal& m_journal;
    std::mutex m_mutex;
    std::optional<std::vector<QqBotChannel::Group>> m_groups = std::vector<QqBotChannel::Group>{};
    std::map<std::string, std::string> m_refusals;
    std::map<std::string, std::string> m_failures;
};

class FakeMobileTaobao : public Channel::MobileTaobao {
public:
    explicit FakeMobileTaobao(Journal& journal) : m_journal(journal) {}
    bool loggedIn() const override { return m_loggedIn.load(); }
    // Set as the channel sets it when the gateway refuses the session; a test clears it as a new
    // login would.
    bool sessionLost() const override { return m_sessionLost.load(); }
    std::string sendImage(const std::string& groupId, const std::string& pictureUrl, const std::string& width,
                          const std::string& height, Waiter& waiter) override;
    std::string sendText(const std::string& groupId, const std::string& text, Waiter& waiter) override;

    std::atomic<bool> m_loggedIn{true};
    std::atomic<bool> m_imageFails{false};
    std::atomic<bool> m_textFails{false};
    std::atomic<bool> m_unanswered{false};     // every call gets no answer
    std::atomic<bool> m_sessionExpired{false}; // the gateway refuses the session from now on
    std::atomic<bool> m_restricted{false};     // the gateway holds the account back from now on
    std::atomic<bool> m_sessionLost{false};
    // Runs inside each text call, before its answer: a stop, say, while the gateway has the text.
    std::function<void()> m_duringText;

private:
    std::string answer(bool fails);

    Journal& m_journal;
};

// Bottom texts "底1", "底2", … so that every draw shows; the strips mark the text.
class FakeFilters : public MessageFilters {
public:
    std::string messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                              std::string_view activityText) override;
    std::string stripTokenLines(std::string_view text) override { return std::string(text) + "[无口令]"; }
    std::string stripLinkLines(std::string_view text) override { return std::string(text) + "[无链接]"; }

private:
    std::atomic<int> m_draws{0};
};

class NullSecretBox : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view plain) override { return std::string(plain); }
    std::optional<std::string> open(std::string_view sealed) override { return std::string(sealed); }
};

// The engine and the plan runner on the simulated platform, with real settings, pool and log
// over a temporary program folder, and recording channels and preparer.
class EngineWorld {
public:
    static constexpr const char* kRelay = "http://relay.test/";

    // throughBot: the engine posts into QQ groups through qqBot, not the windows.
    explicit EngineWorld(LocalDateTime start = {2018, 1, 10, 8, 0, 0}, const std::string& relay = kRelay,
                         bool throughBot = false);
    ~EngineWorld();

    // Ready-to-run settings: account, token, default PIDs, pauses 0 - 0; no channel ticked. The
    // group lists are loaded from the edited record.
    // This world's parts for an engine of a test's own over other channels (real ones, say).
    SendEngine::Deps engineDeps(Channels channels, SendHealth* health);
    void configure(const std::function<void(Settings&)>& edit);
    // Edits the settings as they are, then reloads the group lists.
    void edit(const std::function<void(Settings&)>& edit);
    static ListFile::Row group(const std::string& name, const std::string& pid = {},
                               const std::string& tail = {}, const std::string& groupId = {});
    EntryId addEntry(const std::string& text);

    // Starts the engine (without the start checks) and lets it run until done() holds at one of
    // its waits, or until virtual time runs out; then stops it and waits for its worker. breakpoint
    // runs first at every wait.
    void runEngineUntil(const std::function<bool()>& done,
                        const std::function<void(const SimWait&)>& breakpoint = {},
                        std::int64_t virtualLimitMs = 3'600'000)
    {
        runUntil(engine, done, breakpoint, virtualLimitMs);
    }
    // The same for an engine of a test's own (see engineDeps).
    void runUntil(SendEngine& ownEngine, const std::function<bool()>& done,
                  const std::function<void(const SimWait&)>& breakpoint = {},
                  std::int64_t virtualLimitMs = 3'600'000);
    // A test's breakpoint at every wait of any thread (after the wait is journaled).
    void onWait(std::function<void(const SimWait&)> hook);

    std::int64_t elapsed();                    // virtual milliseconds since the start
    std::vector<std::string> logTexts() const; // oldest first
    std::vector<ListFile::Row> savedPool() const;
    std::vector<std::string> reportUrls() const;

    SimPlatform sim;
    TempDir root;
    Journal journal;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{sim.runtime.clock(), statusLine, sent};
    NullSecretBox secrets;
    std::unique_ptr<Timer> timers[3];
    SettingsStore settings;
    GroupLists groups;
    CoordinationFlags flags;
    std::mutex poolFileMutex;
    PoolFile poolFile;
    PoolMemory memory;
    SendPool pool;
    FakePreparer preparer{pool, journal};
    FakeQq qq{sim, journal};
    FakeWeChat wechat{sim, journal};
    FakeMobileTaobao mobileTaobao{journal};
    FakeQqBot qqBot{journal};
    FakeFilters filters;
    PostingReport report;
    WindowClasses classes;
    SendHealth health{sim.runtime.clock(), log, &groups, root.path() / "config" / SendHealth::kFileName};
    SendEngine engine;
    StartChecks checks;
    Broadcast broadcast;
    std::atomic<int> boxClears{0}; // the runner cleared 选择框_定时 after its bot check
    PlanRunner runner;

private:
    std::int64_t m_start;
    std::mutex m_hookMutex;
    std::function<void(const SimWait&)> m_hook;
    mutable std::mutex m_reportMutex;
    std::vector<std::string> m_reportUrls;
};
