#include "channels/MobileTaobaoChannel.h"

#include "channels/GroupList.h"
#include "channels/RiskSignals.h"
#include "compose/ChannelTextFilter.h"
#include "compose/MessageComposer.h"
#include "log/ActivityLog.h"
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
#include "web/CookieJar.h"
#include "web/HttpClient.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

namespace {

constexpr std::string_view kJsv = "2.3.26";
constexpr std::string_view kCalledOk = "调用成功";
constexpr std::string_view kRetField = "\"ret\"";
constexpr std::string_view kTokenCookie = "_m_h5_tk=";
constexpr std::string_view kConsolePath = "/console/old/onlineUser.do?callback=agsvn3993394205316950";
constexpr std::string_view kKeepAliveData = R"({"isSec":0})";
constexpr std::string_view kListData = "{}";
constexpr std::string_view kListDone = "获取手淘群完成，不发的群[右键删除即可]！";
constexpr std::string_view kListFailed = "获取手淘群失败！";
constexpr std::string_view kNotLoggedIn = "请登录手淘群发单号！";
// The gateway's codes for a call refused for the account's session rather than for what it
// carried: a lost login, a token that a retry did not renew, a request it no longer accepts. An
// account held back or asked to verify itself is RiskSignals' part.
constexpr std::string_view kSessionFailures[] = {"FAIL_SYS_SESSION_EXPIRED", "FAIL_SYS_TOKEN_EXOIRED",
                                                 "FAIL_SYS_TOKEN_EMPTY", "FAIL_SYS_ILLEGAL_ACCESS"};

// A value inside a JSON string literal: a quote or backslash in a picture address must not end
// the string early and break the data the gateway reads.
std::string jsonEscaped(std::string_view value)
{
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x",
                          static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Where a cookie of that name starts in a cookie text: at the start or after "; ".
std::size_t cookieAt(std::string_view cookies, std::string_view nameIs)
{
    std::size_t at = cookies.find(nameIs);
    while (at != std::string_view::npos && at > 0 && cookies[at - 1] != ' ' && cookies[at - 1] != ';') {
        at = cookies.find(nameIs, at + 1);
    }
    return at;
}

} // namespace

const MobileTaobaoChannel::Api MobileTaobaoChannel::kSendMessage{
    "/h5/mtop.taobao.chatting.group.sendmessage/1.0/", "mtop.taobao.chatting.group.sendmessage",
    "mtopjsonp8"};
const MobileTaobaoChannel::Api MobileTaobaoChannel::kListGroups{
    "/h5/mtop.taobao.chatting.group.listforseller/1.0/", "mtop.taobao.chatting.group.listforseller",
    "mtopjsonp4"};
const MobileTaobaoChannel::Api MobileTaobaoChannel::kUserSimple{"/h5/mtop.user.getusersimple/1.0/",
                                                                "mtop.user.getUserSimple", "mtopjsonp9"};

MobileTaobaoConfig MobileTaobaoConfig::fromServices(const ServiceConfig& services, const AppPaths& paths)
{
    MobileTaobaoConfig config;
    config.gatewayBase = services.h5GatewayBase;
    config.appKey = services.h5AppKey;
    config.consoleBase = services.chatConsoleBase;
    config.helperProgram = paths.helperProgram(services.mobileLoginHelper);
    config.startWord = services.helperStartWord;
    config.handleFile = paths.helpers() / "STDL.qz";
    return config;
}

MobileTaobaoChannel::MobileTaobaoChannel(Deps deps)
    : m_deps(std::move(deps)), m_keepAliveTimer(m_deps.runtime.createTimer())
{
    // A simulated clock fires ticks on whatever thread moves it, which may be the very run the
    // tick restarts; so the tick only hands the restart to the UI thread.
    m_keepAliveTimer->onTick([this, alive = m_alive] {
        m_keepAliveTimer->setPeriod(0);
        m_deps.runtime.uiThread().post([this, alive] {
            if (*alive) {
                m_keepAliveRun = std::jthread([this](std::stop_token stop) { runKeepAlive(stop); });
            }
        });
    });
}

MobileTaobaoChannel::~MobileTaobaoChannel()
{
    *m_alive = false;
    m_keepAliveTimer->onTick({});
    m_keepAliveTimer->setPeriod(0);
    m_loginRun = {};
    m_keepAliveRun = {};
}

std::string MobileTaobaoChannel::sendText(const std::string& groupId, const std::string& text,
                                          std::stop_token stop)
{
    const ChannelTextFilter filter(m_deps.composer);
    const std::string filtered = filter.mobileTaobaoText(*m_deps.settings.snapshot(), text);
    std::string outcome = outcomeOf(call(kSendMessage, textData(groupId, filtered), std::move(stop)));
    keepLogin();
    return outcome;
}

std::string MobileTaobaoChannel::sendImage(const std::string& groupId, const std::string& pictureUrl,
                                           const std::string& width, const std::string& height,
                                           std::stop_token stop)
{
    std::string outcome =
        outcomeOf(call(kSendMessage, pictureData(groupId, pictureUrl, width, height), std::move(stop)));
    keepLogin();
    return outcome;
}

std::string MobileTaobaoChannel::outcomeOf(const std::string& answer)
{
    if (answer.find(kCalledOk) != std::string::npos)
        return std::string(kSuccess);
    // Every gateway answer carries its "ret" codes: anything else did not come from it.
    if (answer.find(kRetField) == std::string::npos)
        return std::string(kNoAnswer);
    const RiskSignals::Verdict verdict = RiskSignals::classify(RiskService::MobileTaobao, {}, answer);
    if (verdict.signal == SendOutcome::Signal::Restricted)
        return std::string(kRestricted) + "：" + verdict.why;
    if (sessionRefused(answer)) {
        // Every later call would be refused the same way, until the account logs in again; the
        // next start must not take this session back either.
        m_sessionLost = true;
        {
            std::lock_guard keep(m_keepMutex);
            {
                std::lock_guard lock(m_mutex);
                m_account.clear();
            }
            if (m_loginFile != nullptr) {
                m_loginFile->remove();
            }
        }
        return std::string(kSessionLost);
    }
    return std::string(kFailure);
}

bool MobileTaobaoChannel::sessionRefused(std::string_view answer)
{
    return std::any_of(std::begin(kSessionFailures), std::end(kSessionFailures),
                       [&](std::string_view code) { return answer.find(code) != std::string_view::npos; });
}

void MobileTaobaoChannel::login()
{
    const MobileTaobaoConfig& config = m_deps.config;
    if (config.helperProgram.empty()) {
        m_deps.log.add("手淘群：没有设置手淘登录助手，无法登录发单淘宝号！");
        return;
    }
    const Window& window = m_deps.window;
    if (window.minimiseRestore) {
        window.minimiseRestore(1);
    }
    m_deps.processes.endStartedAs(config.helperProgram.string());
    FileUtil::writeFileAtomic(config.handleFile, window.handle ? window.handle() : "");
    const int run = ++m_helperStarts;
    Processes::Options options;
    options.keepErrorTail = true;
    // A helper that gives up (0: it answered) would leave the window minimised with no word why.
    options.onExit = [&ui = m_deps.runtime.uiThread(), alive = std::weak_ptr<bool>(m_alive), this,
                      run](const ProcessExit& exit) {
        ui.post([alive, this, run, exit] {
            const auto stillAlive = alive.lock();
            if (!stillAlive || !*stillAlive || run != m_helperStarts || exit.code == 0) {
                return;
            }
            const std::string reason = TextUtil::sanitizeUtf8(exit.lastErrorLine());
            m_deps.log.add("手淘群：手淘登录助手已退出（" + exit.describe() + "）" +
                           (reason.empty() ? "" : "：" + reason));
            if (m_deps.window.minimiseRestore) {
                m_deps.window.minimiseRestore(2);
            }
        });
    };
    if (!m_deps.processes.launch(config.helperProgram.string(), {config.startWord}, std::move(options))) {
        // Nobody would ever answer and bring the window back.
        m_deps.log.add("手淘群：手淘登录助手启动失败！");
        if (window.minimiseRestore) {
            window.minimiseRestore(2);
        }
    }
}

void MobileTaobaoChannel::onLoginResult(const std::string& payload)
{
    LoginAnswer::Fields answer = LoginAnswer::read(payload);
    const std::string account = answer.nick;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        m_session = std::move(answer.cookies);
        m_account.clear(); // kept once the login proves good
        generation = ++m_generation;
        ++m_timerTurn; // a keep-alive under way is the old login's
    }
    m_loginRun = std::jthread(
        [this, account, generation](std::stop_token stop) { finishLogin(account, generation, stop); });
}

// The unsigned call only fetches the H5 token cookie for the new session.
void MobileTaobaoChannel::finishLogin(const std::string& account, std::uint64_t generation,
                                      std::stop_token stop)
{
    get(m_deps.config.gatewayBase + std::string(kUserSimple.path) + "?jsv=" + std::string(kJsv) +
            "&appKey=" + m_deps.config.appKey + "&t=" + now(),
        stop);
    if (stop.stop_requested()) {
        return;
    }
    if (account.empty() || session().find(kTokenCookie) == std::string::npos) {
        setLabel(std::string(kLoginFailed));
        // The session the file kept was replaced by this one, which did not log in.
        std::lock_guard keep(m_keepMutex);
        bool current = false;
        {
            std::lock_guard lock(m_mutex);
            current = generation == m_generation;
        }
        if (m_loginFile != nullptr && current) {
            m_loginFile->remove();
        }
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation) {
            return; // a newer login came in meanwhile and finishes on its own
        }
        m_account = account;
        ++m_timerTurn;
        m_keepAliveTimer->setPeriod(kFirstKeepAliveMs);
    }
    m_sessionLost = false;
    keepLogin();
    if (m_deps.window.minimiseRestore) {
        m_deps.window.minimiseRestore(2);
    }
    // Last: whoever watches the label finds the login complete.
    setLabel(std::string(kLabelPrefix) + account);
}

// The keep-alive ignores its answers: the timer is set again in any case, unless a login came in
// meanwhile and set it for the new session.
void MobileTaobaoChannel::runKeepAlive(std::stop_token stop)
{
    std::uint64_t turn = 0;
    {
        std::lock_guard lock(m_mutex);
        turn = m_timerTurn;
        m_keepAliveTimer->setPeriod(0);
    }
    call(kUserSimple, std::string(kKeepAliveData), stop);
    const auto waiter = m_deps.runtime.createWaiter(stop);
    if (!waiter->wait(kConsoleDelayMs)) {
        return;
    }
    if (!m_deps.config.consoleBase.empty()) {
        get(m_deps.config.consoleBase + std::string(kConsolePath), stop);
    } else if (!m_consoleMissingLogged.exchange(true)) {
        m_deps.log.add("手淘群：没有设置旺旺后台地址，保持在线只刷新手淘接口！");
    }
    if (stop.stop_requested()) {
        return;
    }
    keepLogin();
    {
        std::lock_guard lock(m_mutex);
        if (turn == m_timerTurn) {
            m_keepAliveTimer->setPeriod(kKeepAliveMs);
        }
    }
    if (m_deps.window.setTitle) {
        m_deps.window.setTitle(MessageComposer::timeText(m_deps.runtime.clock().localNow()));
    }
}

void MobileTaobaoChannel::listGroups(std::stop_token stop)
{
    if (label() == kLoggedOut) {
        m_deps.dialog.ask(std::string(kNotLoggedIn));
        return;
    }
    m_deps.groups.clear();
    const std::string answer = call(kListGroups, std::string(kListData), stop);
    if (stop.stop_requested()) {
        return;
    }
    keepLogin();
    for (const ListedGroup& group : listedGroups(answer)) {
        m_deps.groups.append(group.title, group.groupId);
    }
    m_deps.dialog.ask(std::string(answer.find(kCalledOk) != std::string::npos ? kListDone : kListFailed));
}

bool MobileTaobaoChannel::restoreLogin()
{
    if (m_loginFile == nullptr) {
        return false;
    }
    const std::optional<LoginAnswer::Fields> kept = m_loginFile->read();
    if (!kept) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_session = kept->cookies;
        m_account = kept->nick;
        ++m_generation;
        ++m_timerTurn;
        // The keep-alive soon tells the gateway that the account is back, and renews the token.
        m_keepAliveTimer->setPeriod(kFirstKeepAliveMs);
    }
    m_sessionLost = false;
    m_deps.log.add("手淘群：已恢复上次登录的发单淘宝号：" + kept->nick);
    setLabel(std::string(kLabelPrefix) + kept->nick);
    return true;
}

void MobileTaobaoChannel::keepLogin()
{
    if (m_loginFile == nullptr) {
        return;
    }
    std::lock_guard keep(m_keepMutex);
    LoginAnswer::Fields login;
    {
        std::lock_guard lock(m_mutex);
        if (m_account.empty()) {
            return; // no good login, or the gateway refused it
        }
        login.nick = m_account;
        login.cookies = m_session;
    }
    m_loginFile->write(login);
}

bool MobileTaobaoChannel::confirmSwitchOn()
{
    return m_deps.dialog.ask(std::string(kSwitchOnQuestion), true) == MessageDialog::kOk;
}

std::string MobileTaobaoChannel::label() const
{
    std::lock_guard lock(m_mutex);
    return m_label;
}

void MobileTaobaoChannel::setLabelObserver(std::function<void(const std::string&)> observer)
{
    std::lock_guard lock(m_mutex);
    m_labelObserver = std::move(observer);
}

bool MobileTaobaoChannel::loggedIn() const
{
    return label() != kLoggedOut;
}

std::string MobileTaobaoChannel::session() const
{
    std::lock_guard lock(m_mutex);
    return m_session;
}

void MobileTaobaoChannel::setLabel(std::string text)
{
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(m_mutex);
        m_label = text;
        observer = m_labelObserver;
    }
    if (observer) {
        observer(text);
    }
}

std::vector<MobileTaobaoChannel::ListedGroup> MobileTaobaoChannel::listedGroups(std::string_view answer)
{
    std::vector<ListedGroup> groups;
    for (const std::string& piece : TextUtil::allBetween(answer, "canJoin", "virtualType")) {
        ListedGroup group{TextUtil::between(piece, "title\":\"", "\""),
                          TextUtil::between(piece, "groupId\":\"", "\"")};
        if (!group.groupId.empty() && !group.title.empty()) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

std::string MobileTaobaoChannel::tokenOf(std::string_view cookies)
{
    const std::size_t at = cookieAt(cookies, kTokenCookie);
    if (at == std::string_view::npos) {
        return {};
    }
    std::string_view value = cookies.substr(at + kTokenCookie.size());
    value = value.substr(0, value.find(';'));
    return std::string(value.substr(0, value.find('_')));
}

std::string MobileTaobaoChannel::textData(std::string_view groupId, std::string_view text)
{
    return R"({"groupIds":")" + jsonEscaped(groupId) + R"(","text":")" + TextUtil::urlEncode(text) +
           R"(","type":"T"})";
}

std::string MobileTaobaoChannel::pictureData(std::string_view groupId, std::string_view pictureUrl,
                                             std::string_view width, std::string_view height)
{
    return R"({"groupIds":")" + jsonEscaped(groupId) + R"(","text":")" + jsonEscaped(pictureUrl) +
           R"(","width":)" + std::string(width) + R"(,"height":)" + std::string(height) + R"(,"type":"P"})";
}

std::string MobileTaobaoChannel::signature(std::string_view token, std::string_view t,
                                           std::string_view appKey, std::string_view data)
{
    // The very bytes the gateway reads back from the URL: UTF-8, as a browser signs them.
    return TextUtil::md5Hex(std::string(token) + "&" + std::string(t) + "&" + std::string(appKey) + "&" +
                            std::string(data));
}

std::string MobileTaobaoChannel::signedUrl(std::string_view gatewayBase, std::string_view appKey,
                                           const Api& api, std::string_view t, std::string_view token,
                                           std::string_view data)
{
    std::string url(gatewayBase);
    url.append(api.path)
        .append("?jsv=")
        .append(kJsv)
        .append("&appKey=")
        .append(appKey)
        .append("&t=")
        .append(t);
    url.append("&sign=").append(signature(token, t, appKey, data));
    url.append("&api=").append(api.name).append("&v=1.0&timeout=10050&type=jsonp&dataType=jsonp&callback=");
    url.append(api.callback).append("&data=").append(TextUtil::urlEncode(data));
    return url;
}

std::string MobileTaobaoChannel::call(const Api& api, const std::string& data, std::stop_token stop)
{
    const std::string token = tokenOf(session());
    std::string answer =
        get(signedUrl(m_deps.config.gatewayBase, m_deps.config.appKey, api, now(), token, data), stop);
    // The gateway refuses a stale or missing token without doing anything and hands out a fresh
    // one with the refusal: the call is made once more with it, as the gateway's own web client
    // does. Otherwise whatever was sent when the token turned over would be lost.
    const bool tokenRefused =
        answer.find(kTokenExpired) != std::string::npos || answer.find(kTokenEmpty) != std::string::npos;
    if (tokenRefused && !stop.stop_requested()) {
        const std::string fresh = tokenOf(session());
        if (!fresh.empty() && fresh != token) {
            answer = get(signedUrl(m_deps.config.gatewayBase, m_deps.config.appKey, api, now(), fresh, data),
                         std::move(stop));
        }
    }
    return answer;
}

std::string MobileTaobaoChannel::get(const std::string& url, std::stop_token stop)
{
    std::string cookies;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(m_mutex);
        cookies = m_session;
        generation = m_generation;
    }
    HttpRequest request;
    request.url = url;
    request.cookieStore = &cookies;
    request.timeoutSeconds = kTimeoutSeconds;
    request.stop = std::move(stop);
    const HttpResponse response = HttpClient::send(request);
    if (response.statusCode != 0) {
        // Into the session as it is now; an answer to the session a newer login replaced is
        // dropped: its cookies (a token of the old session above all) would spoil the new one.
        std::lock_guard lock(m_mutex);
        if (generation == m_generation) {
            CookieJar::merge(m_session, response.newCookies);
        }
    }
    return response.text;
}

std::string MobileTaobaoChannel::now() const
{
    return std::to_string(m_deps.runtime.clock().nowMillis());
}
