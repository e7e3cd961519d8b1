#pragma once

#include "platform/Timer.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class ActivityLog;
class AppPaths;
class GroupList;
class MessageComposer;
class MessageDialog;
class Processes;
class SealedLoginFile;
class Runtime;
class SettingsStore;
struct ServiceConfig;

// Where the mobile-Taobao channel reaches its services and its login helper.
struct MobileTaobaoConfig {
    std::string gatewayBase;             // the H5 gateway, plain http
    std::string appKey;                  // the H5 application key
    std::string consoleBase;             // the seller-chat console; empty: not configured
    std::filesystem::path helperProgram; // the login helper; empty: not configured
    std::string startWord;
    std::filesystem::path handleFile; // where the helper finds the main window

    static MobileTaobaoConfig fromServices(const ServiceConfig& services, const AppPaths& paths);
};

// Posts into the seller groups (手淘群) of a Taobao sending account through the mobile-Taobao H5
// gateway: every call is a signed GET with the account's cookies, a picture and a text being two
// calls. Also logs the account in through the login helper, keeps its session alive on a worker
// (时钟_手淘群), and lists the account's groups into the mobile-Taobao group list.
//
// The session (the account's cookie text) is merged with every answer's cookies; a new login
// replaces it whole. With a login file it outlives the program: a good login and the cookies
// the gateway renews are written there (once a call, when they changed), a session the gateway
// refuses is deleted from it, and the next start takes the login back from it.
class MobileTaobaoChannel {
public:
    static constexpr std::string_view kMailboxName = "shoutaologin";
    static constexpr std::string_view kSuccess = "成功";
    static constexpr std::string_view kFailure = "失败";         // the gateway refused what was sent
    static constexpr std::string_view kSessionLost = "登录失效"; // refused for the account's session
    static constexpr std::string_view kNoAnswer = "无应答";      // no answer came
    // The gateway holds the account back (RiskSignals): kRestricted + "：" + why.
    static constexpr std::string_view kRestricted = "账号受限";
    static constexpr std::string_view kLabelPrefix = "发单淘宝号：";
    static constexpr std::string_view kLoggedOut = "发单淘宝号：未登录";
    static constexpr std::string_view kLoginFailed = "发单淘宝号：登录失败";
    static constexpr std::string_view kSwitchOnQuestion =
        "由于手淘群发单违规，可能会引起联盟账号被冻结！\r\n\r\n请【确认】或者【取消】进行手淘群发单？";
    // The gateway's codes for a stale and a missing H5 token.
    static constexpr std::string_view kTokenExpired = "FAIL_SYS_TOKEN_EXOIRED";
    static constexpr std::string_view kTokenEmpty = "FAIL_SYS_TOKEN_EMPTY";
    static constexpr int kFirstKeepAliveMs = 10000;
    static constexpr int kKeepAliveMs = 180000;
    static constexpr int kConsoleDelayMs = 3000;
    static constexpr int kTimeoutSeconds = 10;

    // One H5 API as the gateway names it.
    struct Api {
        std::string_view path;
        std::string_view name;
        std::string_view callback;
    };
    static const Api kSendMessage;
    static const Api kListGroups;
    static const Api kUserSimple;

    // What the channel asks of the main window; each may be called from any thread.
    struct Window {
        std::function<void(int)> minimiseRestore; // 1 minimises, 2 restores
        std::function<std::string()> handle;      // written to the handle file for the helper
        std::function<void(const std::string&)> setTitle;
    };

    struct Deps {
        MobileTaobaoConfig config;
        Runtime& runtime;
        Processes& processes;
        MessageDialog& dialog;
        ActivityLog& log;
        GroupList& groups; // the mobile-Taobao group list
        const SettingsStore& settings;
        const MessageComposer& composer;
        Window window;
    };

    explicit MobileTaobaoChannel(Deps deps);
    // Stops and joins the login and keep-alive workers.
    ~MobileTaobaoChannel();
    MobileTaobaoChannel(const MobileTaobaoChannel&) = delete;
    MobileTaobaoChannel& operator=(const MobileTaobaoChannel&) = delete;

    // Each answers kSuccess when the gateway answered "调用成功"; kSessionLost when it refused the
    // call for the account's session (and sessionLost() holds from then on until a new login);
    // kNoAnswer when nothing came back; kRestricted and why when it holds the account back; else
    // kFailure. sendText applies "手淘随机表情" and
    // "手淘不发淘口令" to the text first. Called from any thread.
    std::string sendText(const std::string& groupId, const std::string& text, std::stop_token stop = {});
    std::string sendImage(const std::string& groupId, const std::string& pictureUrl, const std::string& width,
                          const std::string& height, std::stop_token stop = {});

    // "登录发单淘宝号【可以和联盟账号不一样】": minimises the main window and starts the login helper.
    void login();
    // The helper's answer (the mailbox payload as text). The H5 token is fetched on a worker,
    // which then sets the label and, after a good login, starts the keep-alive.
    void onLoginResult(const std::string& payload);
    // Where the login is kept between runs (before any login or restore); nullptr: nowhere.
    void setLoginFile(SealedLoginFile* file) { m_loginFile = file; }
    // At the start: the login the file keeps becomes the session, as a good login would, and
    // its keep-alive follows. False when there is none to take.
    bool restoreLogin();
    // "获取手淘群": refills the mobile-Taobao group list from the account's groups and tells the
    // user how it went. Blocks on the network: run it on a worker.
    void listGroups(std::stop_token stop = {});
    // The user switched "开启手淘群发" on: true when the user confirms the question.
    bool confirmSwitchOn();

    // 标签_手淘. Observers run on the thread that changed it.
    std::string label() const;
    void setLabelObserver(std::function<void(const std::string&)> observer);
    // Whether a sending account was logged in (the label no longer reads kLoggedOut).
    bool loggedIn() const;
    // A send was refused for the session: sending waits for a new login.
    bool sessionLost() const { return m_sessionLost.load(); }
    std::string session() const;
    // 时钟_手淘群.
    const Timer& keepAliveTimer() const { return *m_keepAliveTimer; }

    // The groups a listing answer names, in its order: pieces from "canJoin" to "virtualType",
    // each with a group id and a title.
    struct ListedGroup {
        std::string title;
        std::string groupId;
    };
    static std::vector<ListedGroup> listedGroups(std::string_view answer);
    // The H5 token of a cookie text: the value of "_m_h5_tk", cut before its first "_".
    static std::string tokenOf(std::string_view cookies);
    // The data of the two send calls. Group id and picture URL are JSON-escaped; the text goes in
    // URL-encoded.
    static std::string textData(std::string_view groupId, std::string_view text);
    static std::string pictureData(std::string_view groupId, std::string_view pictureUrl,
                                   std::string_view width, std::string_view height);
    // Lower-case MD5 of the UTF-8 bytes of token&t&appKey&data.
    static std::string signature(std::string_view token, std::string_view t, std::string_view appKey,
                                 std::string_view data);
    // The full address of a signed call.
    static std::string signedUrl(std::string_view gatewayBase, std::string_view appKey, const Api& api,
                                 std::string_view t, std::string_view token, std::string_view data);

private:
    // Signs and sends one call with the session; the answer's text ("" when none came).
    std::string call(const Api& api, const std::string& data, std::stop_token stop);
    std::string get(const std::string& url, std::stop_token stop);
    std::string outcomeOf(const std::string& answer);
    static bool sessionRefused(std::string_view answer);
    void finishLogin(const std::string& account, std::uint64_t generation, std::stop_token stop);
    void runKeepAlive(std::stop_token stop);
    void setLabel(std::string text);
    std::string now() const;
    // Writes the session to the login file when it changed since the last write.
    void keepLogin();
    void startKeepAlive(std::uint64_t generation);

    Deps m_deps;
    SealedLoginFile* m_loginFile = nullptr;
    // Orders the login file's writes and its deletion: a write never brings back a lost login.
    std::mutex m_keepMutex;
    mutable std::mutex m_mutex;
    std::string m_session;
    std::string m_account; // of a good login: the session is kept only then
    // Counts the logins: an answer is merged only into the session its request was made with.
    std::uint64_t m_generation = 0;
    // Who may set 时钟_手淘群 next: a new login and a login's first timer each begin a turn, and a
    // keep-alive sets the timer again only in the turn it began in.
    std::uint64_t m_timerTurn = 0;
    std::string m_label{kLoggedOut};
    std::function<void(const std::string&)> m_labelObserver;
    std::atomic<bool> m_consoleMissingLogged{false};
    std::atomic<bool> m_sessionLost{false};
    std::unique_ptr<Timer> m_keepAliveTimer;
    // Work posted to the UI thread checks this first: the channel may be gone by then.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
    std::atomic<int> m_helperStarts{0}; // counts the helper's starts: an exit counts for its own start
    // Replaced on the UI thread only; a replacement stops and joins the run before.
    std::jthread m_loginRun;
    std::jthread m_keepAliveRun;
};
