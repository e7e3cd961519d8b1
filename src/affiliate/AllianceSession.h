#pragma once

#include "affiliate/PromotionPosition.h"
#include "affiliate/WorkerSlot.h"

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class ActivityLog;
class AppPaths;
class MessageDialog;
class Processes;
class RequestObject;
class SealedLoginFile;
class Runtime;
class SettingsStore;
class StatusLine;
struct ProcessExit;
struct Settings;
class Timer;
class Waiter;
struct ServiceConfig;

// The user's web session on the alliance (淘宝联盟): the login helper logs the user in and hands
// back the cookie and the anti-forgery token; the session keeps itself alive, is checked before
// conversions that use the alliance's own pages, and lists the user's promotion positions.
//
// One per program, shared by every thread. The texts are replaced whole under a lock. Until the
// login helper answers, the login is looked after every five minutes: a helper that still runs is
// left alone, one that ended is started again; a helper that ends at once is not, and a saved
// password that did not log in is not submitted again until it changes or the user asks.
class AllianceSession {
public:
    // The mailbox the login helper answers through.
    static constexpr std::string_view kMailboxName = "rudozurazeza";
    static constexpr std::string_view kUserAgent =
        "Mozilla/5.0 (Windows NT 10.0; WOW64) AppleWebKit/537.36 (KHTML, like Gecko) "
        "Chrome/47.0.2526.80 Safari/537.36 Core/1.47.277.400";
    static constexpr int kWatchdogMs = 300000;      // 时钟_联盟检测 while a login runs
    static constexpr int kFirstKeepAliveMs = 10000; // 时钟_保持在线 right after a login
    static constexpr int kKeepAliveMs = 300000;     // 时钟_保持在线 afterwards
    static constexpr int kRelaunchCheckMs = 10000;  // how often the launcher looks for its helper
    static constexpr int kLoginPollMs = 5000;       // how often a paused conversion looks again
    static constexpr int kSettleMs = 3000;

    // What the session asks of the main window; each may be called from any thread.
    struct Window {
        std::function<void(int)> minimiseRestore; // 标签_最小化_还原: 1 minimise, 2 restore
        std::function<std::string()> handle;      // written to the handle file for the login helper
    };

    // The session's state shows in the status line's 标签_联盟.
    AllianceSession(const ServiceConfig& services, const AppPaths& paths, const SettingsStore& settings,
                    Runtime& runtime, Processes& processes, MessageDialog& dialog, ActivityLog& log,
                    StatusLine& status, Window window);
    ~AllianceSession();
    AllianceSession(const AllianceSession&) = delete;
    AllianceSession& operator=(const AllianceSession&) = delete;

    std::string cookie() const;
    std::string token() const;
    std::string nick() const;
    bool awaitingLogin() const { return m_awaitingLogin; }
    int pingToggle() const { return m_pingToggle; }

    // Where the login is kept between runs (before any login or restore); nullptr: nowhere. It is
    // written whenever the cookie file is, and deleted when the alliance no longer knows the
    // session.
    void setLoginFile(SealedLoginFile* file) { m_loginFile = file; }
    // At the start: the kept login becomes the session, as a good login would, and its
    // keep-alive follows. False when there is none to take.
    bool restoreLogin();

    // 按钮_登录联盟: asks for the missing account or password, else starts the login launcher.
    void startLogin();
    // The login helper's answer (payload as text), run on the UI thread by the mailbox
    // kMailboxName. Clearing the mailbox's copy is the mailbox's owner's business.
    void onLoginResult(const std::string& payload);

    // GET as the logged-in user; the answer's text ("" on failure). Cookies the answer sets are
    // not taken in.
    std::string get(std::string_view url, std::stop_token stop = {}) const;
    // The same GET, answered with the raw bytes of the body (a download: the order report).
    std::string download(std::string_view url, std::stop_token stop = {}) const;
    // Before work on the alliance's own pages: when the alliance no longer knows the session,
    // starts a login and pauses until one arrives. False when the run was stopped meanwhile.
    bool ensureLoggedIn(std::string_view logPrefix, Waiter& waiter);
    // Nobody is there to fill in the login helper's window (the program runs as a service): a
    // lost session is logged and the work that needs it pauses, but no helper is started.
    static constexpr std::string_view kLostWithoutWindow =
        "淘宝联盟没有登录或已经掉线，服务模式不能打开登录窗口：需要联盟登录的转链暂停，其它照常；"
        "请在窗口版里重新登录后再启动服务！";
    void withoutLoginHelper() { m_noLoginHelper = true; }
    // The guard of every alliance feature: false, after telling the user, when not logged in.
    bool requireLogin();
    // The user's promotion positions (first 1000), in the alliance's order.
    std::vector<PromotionPosition> listPromotionPositions(std::stop_token stop = {}) const;

    static PidParts parsePid(std::string_view text);

    // Before the session goes: stops its timers, drops work already handed to the UI thread and
    // asks its runs to stop. idle() says when they are gone.
    void endRuns();
    bool idle() const { return m_launcher.idle() && m_keepAliveRun.idle(); }

private:
    // A login's first launch minimises the main window; the watchdog's relaunches do not.
    enum class Launch { First, Relaunch };

    void launch(Launch kind);
    void runLauncher(std::stop_token stop, Launch kind);
    void helperCannotStart(const std::stop_token& stop);
    void runKeepAlive(std::stop_token stop);
    // The helper's id, or nullopt when it could not be started.
    std::optional<int> startHelper();
    // On the UI thread: the helper of that start ended.
    void helperEnded(int run, const ProcessExit& exit);
    static std::string loginFingerprint(const Settings& settings);
    // Whether the saved account and password are the ones a login refused.
    bool passwordRefused(const Settings& settings);
    bool send(RequestObject& request, std::string_view url) const;
    void setStatus(const std::string& text) const;
    void writeCookieFile() const;
    void postToUi(std::function<void()> fn);
    std::filesystem::path helperProgram() const;
    std::string helperName() const;
    std::string url(const std::string& base, std::string_view path) const;

    const ServiceConfig& m_services;
    const AppPaths& m_paths;
    const SettingsStore& m_settings;
    Runtime& m_runtime;
    Processes& m_processes;
    MessageDialog& m_dialog;
    ActivityLog& m_log;
    StatusLine& m_status;
    Window m_window;
    SealedLoginFile* m_loginFile = nullptr;

    mutable std::mutex m_fieldsMutex;
    std::string m_cookie;
    std::string m_token;
    std::string m_nick;
    std::atomic<bool> m_awaitingLogin{false};
    std::atomic<int> m_pingToggle{0};
    // From a launch until the helper's answer: the watchdog relaunches only meanwhile.
    std::atomic<bool> m_loginRunning{false};
    std::atomic<bool> m_noLoginHelper{false};

    // Serialises the watchdog's start by a launcher against its stop by a login result, and
    // guards the helper's state below.
    std::mutex m_launchMutex;
    int m_helperRun = 0;              // counts the helper's starts: a helper's exit is its start's
    bool m_helperSubmits = false;     // the helper submits the saved password
    bool m_helperSeenRunning = false; // it still ran at the launcher's first look
    // Digest of the account and password a login refused (or that a helper gave up on): they are
    // not submitted again until they change or the user asks for the login.
    std::string m_refusedLogin;
    std::unique_ptr<Timer> m_watchdog;  // 时钟_联盟检测
    std::unique_ptr<Timer> m_keepAlive; // 时钟_保持在线
    // Work posted to the UI thread checks this first: the session may be gone by then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    WorkerSlot m_launcher;
    WorkerSlot m_keepAliveRun;
};
