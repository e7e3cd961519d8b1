#include "affiliate/AllianceSession.h"

#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/MessageDialog.h"
#include "platform/Processes.h"
#include "platform/Runtime.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/SealedLoginFile.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "text/LoginAnswer.h"
#include "text/TextUtil.h"
#include "web/HttpError.h"
#include "web/RequestObject.h"

#include <utility>

namespace {

constexpr int kRequestTimeoutMs = 8000;
// The login page the alliance answers with once it has forgotten the session says this.
constexpr std::string_view kLoginPageWord = "淘宝会员";

std::string withoutSpaces(std::string_view text)
{
    std::string out;
    for (const char c : text) {
        if (c != ' ') {
            out += c;
        }
    }
    return out;
}

// The value of a cookie in a cookie text; the last pair has no ";" after it.
std::string cookieValue(std::string_view cookie, std::string_view name)
{
    const std::string marker = std::string(name) + "=";
    std::size_t at = cookie.find(marker);
    while (at != std::string_view::npos && at > 0 && cookie[at - 1] != ' ' && cookie[at - 1] != ';') {
        at = cookie.find(marker, at + 1);
    }
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = cookie.substr(at + marker.size());
    return std::string(rest.substr(0, rest.find(';')));
}

} // namespace

AllianceSession::AllianceSession(const ServiceConfig& services, const AppPaths& paths,
                                 const SettingsStore& settings, Runtime& runtime, Processes& processes,
                                 MessageDialog& dialog, ActivityLog& log, StatusLine& status, Window window)
    : m_services(services), m_paths(paths), m_settings(settings), m_runtime(runtime), m_processes(processes),
      m_dialog(dialog), m_log(log), m_status(status), m_window(std::move(window)),
      m_watchdog(runtime.createTimer()), m_keepAlive(runtime.createTimer())
{
    // Ticks only hand their work to the UI thread: a simulated clock fires them on whatever
    // thread moves it, which may be the very run they restart.
    m_watchdog->onTick([this] {
        m_watchdog->setPeriod(0);
        postToUi([this] {
            if (m_loginRunning) {
                launch(Launch::Relaunch);
            }
        });
    });
    m_keepAlive->onTick([this] {
        m_keepAlive->setPeriod(0);
        postToUi([this] { m_keepAliveRun.restart([this](std::stop_token stop) { runKeepAlive(stop); }); });
    });
}

AllianceSession::~AllianceSession()
{
    *m_alive = false;
    m_watchdog->onTick({});
    m_keepAlive->onTick({});
    m_launcher.stop();
    m_keepAliveRun.stop();
}

void AllianceSession::endRuns()
{
    *m_alive = false;
    m_watchdog->setPeriod(0);
    m_keepAlive->setPeriod(0);
    m_launcher.requestStop();
    m_keepAliveRun.requestStop();
}

std::string AllianceSession::cookie() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_cookie;
}

std::string AllianceSession::token() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_token;
}

std::string AllianceSession::nick() const
{
    std::lock_guard lock(m_fieldsMutex);
    return m_nick;
}

void AllianceSession::startLogin()
{
    const auto settings = m_settings.snapshot();
    if (settings->编辑框_联盟账号.empty() || settings->编辑框_联盟密码.empty()) {
        m_dialog.ask("请填写（" + m_services.allianceDomain + "）账号或者密码！", false, "提示：");
        return;
    }
    {
        // The user asks for the login: the saved password may be submitted again.
        std::lock_guard lock(m_launchMutex);
        m_refusedLogin.clear();
    }
    launch(Launch::First);
}

void AllianceSession::launch(Launch kind)
{
    m_loginRunning = true;
    m_launcher.restart([this, kind](std::stop_token stop) { runLauncher(stop, kind); });
}

// A first launch replaces this folder's helper with a fresh one; a relaunch keeps one that still
// runs (a captcha or a text-message check may be under way in it) and only starts one when none
// does. Either waits until the watchdog or an answer ends the login.
void AllianceSession::runLauncher(std::stop_token stop, Launch kind)
{
    {
        std::lock_guard lock(m_launchMutex);
        if (stop.stop_requested()) {
            return;
        }
        m_watchdog->setPeriod(kWatchdogMs);
        if (kind == Launch::First) {
            // The exit of the helper ended below is not the login's business any more.
            ++m_helperRun;
        }
    }
    // A relaunch leaves the window where the user put it while the helper was open.
    if (kind == Launch::First && m_window.minimiseRestore) {
        m_window.minimiseRestore(1);
    }
    const std::string program = helperProgram().string();
    if (kind == Launch::First) {
        m_processes.endStartedAs(program);
    }
    FileUtil::writeFileAtomic(m_paths.helpers() / "DL.qz", m_window.handle ? m_window.handle() : "");
    std::optional<int> pid;
    // Those ended above may take a moment to go: only a relaunch looks.
    if (kind == Launch::First || m_processes.findStartedAs(program).empty()) {
        pid = startHelper();
        if (!pid) {
            helperCannotStart(stop);
            return;
        }
    }
    const auto waiter = m_runtime.createWaiter(stop);
    while (m_watchdog->period() == kWatchdogMs) {
        if (!waiter->wait(kRelaunchCheckMs)) {
            return;
        }
        if (pid && m_processes.running(*pid)) {
            std::lock_guard lock(m_launchMutex);
            m_helperSeenRunning = true;
        }
    }
}

// Trying again every few seconds would not help a program that is missing or broken: the login
// ends here, and the user's next click tries once more.
void AllianceSession::helperCannotStart(const std::stop_token& stop)
{
    {
        std::lock_guard lock(m_launchMutex);
        if (stop.stop_requested()) {
            return; // a newer launch or an answer took over
        }
        m_loginRunning = false;
        m_watchdog->setPeriod(0);
    }
    m_log.add("联盟登录程序无法启动：" + helperProgram().string());
    if (m_window.minimiseRestore) {
        m_window.minimiseRestore(2);
    }
}

std::optional<int> AllianceSession::startHelper()
{
    const auto s = m_settings.snapshot();
    const bool refused = passwordRefused(*s);
    const bool submits = s->选择框_自动登录 && !refused;
    if (s->选择框_自动登录 && refused) {
        m_log.add("保存的联盟密码上次没有登录成功，这次不自动提交，请在登录窗口里登录！");
    }
    const std::string& firstWord = submits ? m_services.helperStartWord : m_services.helperManualWord;
    int run = 0;
    {
        std::lock_guard lock(m_launchMutex);
        run = ++m_helperRun;
        m_helperSubmits = submits;
        m_helperSeenRunning = false;
    }
    Processes::Options options;
    // The accounts and passwords travel on standard input: a command line is visible to every
    // user of the machine.
    options.input = s->编辑框_联盟账号 + "\n" + s->编辑框_联盟密码 + "\n" + s->编辑框_打码账号 + "\n" +
                    s->编辑框_打码密码 + "\n";
    options.keepErrorTail = true;
    // The session may be gone when the helper ends: only the runtime is touched before the UI
    // thread finds it still there.
    options.onExit = [&ui = m_runtime.uiThread(), alive = std::weak_ptr<bool>(m_alive), this,
                      run](const ProcessExit& exit) {
        ui.post([alive, this, run, exit] {
            const auto stillAlive = alive.lock();
            if (stillAlive && *stillAlive) {
                helperEnded(run, exit);
            }
        });
    };
    return m_processes.launch(helperProgram().string(), {firstWord}, std::move(options));
}

void AllianceSession::helperEnded(int run, const ProcessExit& exit)
{
    bool atOnce = false;
    bool submitted = false;
    {
        std::lock_guard lock(m_launchMutex);
        // A helper that answered ends with 0 once the mailbox took its answer.
        if (run != m_helperRun || !m_loginRunning || exit.code == 0) {
            return;
        }
        atOnce = !m_helperSeenRunning;
        submitted = m_helperSubmits;
        if (atOnce) {
            // It would end at once again: the login stops until the user tries again.
            m_loginRunning = false;
            m_launcher.requestStop();
            m_watchdog->setPeriod(0);
        } else if (submitted) {
            m_refusedLogin = loginFingerprint(*m_settings.snapshot());
        }
    }
    const std::string reason = TextUtil::sanitizeUtf8(exit.lastErrorLine());
    std::string line = "联盟登录程序（" + helperName() + "）" + (atOnce ? "一启动就退出了" : "已退出") +
                       "（" + exit.describe() + "）" + (reason.empty() ? "" : "：" + reason);
    m_log.add(atOnce ? line + "，不再重新启动，请检查后再点击“联盟登录”！" : line);
    if (!atOnce && submitted) {
        m_log.add("联盟登录没有完成，保存的密码不再自动提交，改了密码或再点击“联盟登录”后才会自动登录！");
    }
    if (m_window.minimiseRestore) {
        m_window.minimiseRestore(2);
    }
}

std::string AllianceSession::loginFingerprint(const Settings& settings)
{
    return TextUtil::md5Hex(settings.编辑框_联盟账号 + "\n" + settings.编辑框_联盟密码);
}

bool AllianceSession::passwordRefused(const Settings& settings)
{
    const std::string fingerprint = loginFingerprint(settings);
    std::lock_guard lock(m_launchMutex);
    return !m_refusedLogin.empty() && m_refusedLogin == fingerprint;
}

std::filesystem::path AllianceSession::helperProgram() const
{
    return m_paths.helperProgram(m_services.allianceLoginHelper);
}

std::string AllianceSession::helperName() const
{
    return helperProgram().filename().string();
}

void AllianceSession::onLoginResult(const std::string& payload)
{
    LoginAnswer::Fields answer = LoginAnswer::read(payload);
    const std::string nick = answer.nick;
    bool refused = false;
    {
        std::lock_guard lock(m_launchMutex);
        m_loginRunning = false;
        m_launcher.requestStop();
        m_watchdog->setPeriod(0);
        if (nick.empty() && m_helperSubmits) {
            m_refusedLogin = loginFingerprint(*m_settings.snapshot());
            refused = true;
        }
    }
    {
        std::lock_guard lock(m_fieldsMutex);
        m_cookie = std::move(answer.cookies);
        m_token = std::move(answer.token);
        if (!nick.empty()) {
            m_nick = nick;
        }
    }
    if (nick.empty()) {
        setStatus("联盟账号：登录失败");
        if (refused) {
            m_log.add("联盟登录失败，保存的密码不再自动提交，改了密码或再点击“联盟登录”后才会自动登录！");
        }
        return;
    }
    writeCookieFile();
    m_keepAlive->setPeriod(kFirstKeepAliveMs);
    m_awaitingLogin = false;
    setStatus("联盟账号：" + nick);
    if (m_window.minimiseRestore) {
        m_window.minimiseRestore(2);
    }
}

void AllianceSession::runKeepAlive(std::stop_token stop)
{
    setStatus("联盟状态：刷新联盟在线中··");
    if (m_pingToggle == 0) {
        get(url(m_services.allianceAdvertiserBase, "/common/auths.json?authIds=6"), stop);
        m_pingToggle = 1;
    } else {
        get(url(m_services.alliancePublisherBase, "/"), stop);
        m_pingToggle = 0;
    }
    const std::string page = get(url(m_services.allianceMediaBase, "/user/base_info.htm"), stop);
    std::string token = TextUtil::between(page, "_tb_token_' type='hidden' value='", "'>");
    if (token.empty()) {
        token = cookieValue(cookie(), "_tb_token_");
    }
    std::string nick = TextUtil::afterLast(TextUtil::between(page, "淘宝客昵称", "</span>"), "<span>");
    if (nick.empty()) {
        const std::string context =
            get(url(m_services.alliancePublisherBase, "/common/getUnionPubContextInfo.json"), stop);
        nick = TextUtil::between(context, "mmNick\":\"", "\"");
    }
    if (stop.stop_requested()) {
        return; // replaced by a newer run
    }
    {
        // A failed refresh changes nothing but the label.
        std::lock_guard lock(m_fieldsMutex);
        if (!token.empty()) {
            m_token = token;
        }
        if (!nick.empty()) {
            m_nick = nick;
        }
    }
    writeCookieFile();
    m_keepAlive->setPeriod(kKeepAliveMs);
    setStatus("联盟账号：" + nick);
}

bool AllianceSession::send(RequestObject& request, std::string_view address) const
{
    if (!request.open("GET", address)) {
        return false;
    }
    request.setTimeouts(kRequestTimeoutMs, kRequestTimeoutMs, kRequestTimeoutMs, kRequestTimeoutMs);
    request.setRequestHeader("Cookie", cookie());
    request.setRequestHeader("User-Agent", kUserAgent);
    if (request.send()) {
        return true;
    }
    if (const std::string line = httpFailureLine("淘宝联盟", request.error()); !line.empty()) {
        m_log.add(line);
    }
    return false;
}

std::string AllianceSession::get(std::string_view address, std::stop_token stop) const
{
    RequestObject request(std::move(stop));
    return send(request, address) ? request.responseText() : std::string();
}

std::string AllianceSession::download(std::string_view address, std::stop_token stop) const
{
    RequestObject request(std::move(stop));
    return send(request, address) ? request.responseBody() : std::string();
}

bool AllianceSession::ensureLoggedIn(std::string_view logPrefix, Waiter& waiter)
{
    const std::string prefix(logPrefix);
    m_log.add(prefix + "淘宝联盟状态，检测中···");
    const std::string answer = get(url(m_services.alliancePublisherBase,
                                       "/common/violationInfo.json?t=1465063374922&pvid=&_tb_token_=") +
                                       token() + "&_input_charset=utf-8",
                                   waiter.stopToken());
    if (waiter.stopRequested()) {
        return false;
    }
    if (answer.find(kLoginPageWord) == std::string::npos) {
        m_log.add(prefix + "淘宝联盟登录正常，继续任务！");
        return true;
    }
    m_awaitingLogin = true;
    if (m_loginFile != nullptr) {
        m_loginFile->remove(); // the next start must not take this session back
    }
    if (m_noLoginHelper) {
        m_log.add(prefix + std::string(kLostWithoutWindow));
    } else {
        // A login under way (the user may be in the middle of a captcha) is waited for, not
        // restarted.
        if (!m_loginRunning) {
            launch(Launch::First);
        }
        if (!waiter.wait(kSettleMs)) {
            return false;
        }
        m_log.add(prefix + "淘宝联盟没有登录或已经掉线，任务暂停，登录后继续任务！");
    }
    while (m_awaitingLogin) {
        if (!waiter.wait(kLoginPollMs)) {
            return false;
        }
    }
    if (!waiter.wait(kSettleMs)) {
        return false;
    }
    m_log.add(prefix + "淘宝联盟登录完成，继续任务！");
    return true;
}

bool AllianceSession::requireLogin()
{
    if (!withoutSpaces(cookie()).empty()) {
        return true;
    }
    m_dialog.ask("请先登录联盟！");
    return false;
}

std::vector<PromotionPosition> AllianceSession::listPromotionPositions(std::stop_token stop) const
{
    const std::string answer =
        get(url(m_services.alliancePublisherBase,
                "/common/adzone/adzoneManage.json?tab=3&toPage=1&perPageSize=1000&gcid=8"
                "&t=1486474190812&_tb_token_=") +
                token() + "&_input_charset=utf-8",
            std::move(stop));
    std::vector<PromotionPosition> positions;
    for (const std::string& record : TextUtil::allBetween(answer, "{\"name", "}", "{\"name", "}")) {
        PromotionPosition p{TextUtil::between(record, "name\":\"", "\""),
                            TextUtil::between(record, "adzonePid\":\"", "\"")};
        // A position without a PID ("adzonePid":null) cannot carry a link.
        if (p.pid.empty() || p.pid.find("null") != std::string::npos) {
            continue;
        }
        positions.push_back(std::move(p));
    }
    return positions;
}

PidParts AllianceSession::parsePid(std::string_view text)
{
    PidParts parts;
    parts.member = TextUtil::between(text, "mm_", "_");
    parts.site = TextUtil::between(text, "mm_" + parts.member + "_", "_");
    parts.adzone = TextUtil::afterLast(text, "mm_" + parts.member + "_" + parts.site + "_");
    return parts;
}

void AllianceSession::setStatus(const std::string& text) const
{
    m_status.setText(StatusLine::Label::Alliance, text);
}

void AllianceSession::writeCookieFile() const
{
    // The session cookie is as good as the password: only this user may read the file.
    FileUtil::writeSecretFileAtomic(m_paths.cookie(), cookie());
    if (m_loginFile != nullptr) {
        LoginAnswer::Fields login;
        {
            std::lock_guard lock(m_fieldsMutex);
            login = {m_nick, m_cookie, m_token};
        }
        if (!login.nick.empty() && !login.cookies.empty()) {
            m_loginFile->write(login);
        }
    }
}

bool AllianceSession::restoreLogin()
{
    if (m_loginFile == nullptr) {
        return false;
    }
    const std::optional<LoginAnswer::Fields> kept = m_loginFile->read();
    if (!kept) {
        return false;
    }
    {
        std::lock_guard lock(m_fieldsMutex);
        m_cookie = kept->cookies;
        m_token = kept->token;
        m_nick = kept->nick;
    }
    m_awaitingLogin = false;
    // The keep-alive soon shows whether the alliance still knows the session.
    m_keepAlive->setPeriod(kFirstKeepAliveMs);
    m_log.add("已恢复上次登录的联盟账号：" + kept->nick);
    setStatus("联盟账号：" + kept->nick);
    return true;
}

void AllianceSession::postToUi(std::function<void()> fn)
{
    m_runtime.uiThread().post([alive = std::weak_ptr<bool>(m_alive), fn = std::move(fn)] {
        const auto stillAlive = alive.lock();
        if (stillAlive && *stillAlive) {
            fn();
        }
    });
}

std::string AllianceSession::url(const std::string& base, std::string_view path) const
{
    return base + std::string(path);
}
