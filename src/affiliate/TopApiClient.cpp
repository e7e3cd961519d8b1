#include "affiliate/TopApiClient.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/TopCurrentApi.h"
#include "log/ActivityLog.h"
#include "platform/MessageDialog.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/RequestObject.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

constexpr int kRelayTimeoutMs = 8000;
constexpr std::int64_t kBeijingOffsetSeconds = 8 * 3600;
// Every relay page takes a dummy first parameter "get?". Its question mark goes encoded: query
// parsers read both forms alike, and strict servers refuse a second bare "?".
constexpr std::string_view kRelayQuery = "?get%3F";

bool blank(std::string_view text)
{
    return text.find_first_not_of(' ') == std::string_view::npos;
}

// "a=1&b=2" with every value URL-encoded.
std::string query(std::initializer_list<std::pair<std::string_view, std::string_view>> pairs)
{
    std::string out;
    for (const auto& [name, value] : pairs) {
        out.append("&").append(name).append("=").append(TextUtil::urlEncode(value));
    }
    return out;
}

} // namespace

TopApiClient::TopApiClient(const ServiceConfig& services, const Clock& clock, SettingsStore& settings,
                           AllianceSession& alliance, MessageDialog& dialog, ActivityLog& log)
    : m_services(services), m_clock(clock), m_settings(settings), m_alliance(alliance), m_dialog(dialog),
      m_log(log), m_store(services)
{
}

void TopApiClient::setWindowOpener(WindowOpener opener)
{
    m_openWindow = std::move(opener);
}

std::string TopApiClient::signedBody(Parameters parameters, std::string_view secret)
{
    std::stable_sort(parameters.begin(), parameters.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::erase_if(parameters, [](const auto& p) { return p.first.empty() || p.second.empty(); });
    std::string signedText(secret);
    std::string body;
    for (const auto& [name, value] : parameters) {
        signedText += name + value;
        body += name + "=" + TextUtil::percentEncodeAll(value) + "&";
    }
    signedText += secret;
    return body + "sign=" + TextUtil::toUpperAscii(TextUtil::md5Hex(signedText));
}

void TopApiClient::logFailure(std::string_view service, HttpError error) const
{
    if (const std::string line = httpFailureLine(service, error); !line.empty()) {
        m_log.add(line);
    }
}

std::string TopApiClient::timestamp(std::int64_t unixMillis)
{
    // The gateway reads the timestamp as Beijing time: a local time elsewhere is hours off.
    const auto seconds = static_cast<std::time_t>(unixMillis / 1000 + kBeijingOffsetSeconds);
    std::tm t{};
    gmtime_r(&seconds, &t);
    char text[80];
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday,
                  t.tm_hour, t.tm_min, t.tm_sec);
    return text;
}

std::string TopApiClient::call(std::string_view method, Parameters parameters, std::string_view format,
                               std::string_view session, std::stop_token stop) const
{
    if (m_services.topAppKey.empty() || m_services.topAppSecret.empty() || m_services.topGateway.empty()) {
        return {};
    }
    parameters.emplace_back("app_key", m_services.topAppKey);
    parameters.emplace_back("format", format.empty() ? "xml" : std::string(format));
    parameters.emplace_back("sign_method", "md5");
    parameters.emplace_back("v", "2.0");
    parameters.emplace_back("method", method);
    parameters.emplace_back("session", session);
    parameters.emplace_back("timestamp", timestamp(m_clock.nowMillis()));
    FormRequest request;
    request.url = m_services.topGateway + "?";
    request.method = HttpMethod::Post;
    request.bodyBytes = signedBody(std::move(parameters), m_services.topAppSecret);
    request.stop = std::move(stop);
    HttpResponse response = HttpClient::sendForm(request);
    logFailure("开放平台网关", response.error);
    return std::move(response.bytes);
}

std::string TopApiClient::gatewayText(std::string_view method, Parameters parameters, std::string_view format,
                                      std::string_view session, std::stop_token stop) const
{
    return TextUtil::sanitizeUtf8(call(method, std::move(parameters), format, session, std::move(stop)));
}

std::string TopApiClient::relay(const std::string& pageAndQuery, std::stop_token stop) const
{
    if (m_services.relayBase.empty()) {
        return {};
    }
    RequestObject request(std::move(stop));
    if (!request.open("GET", m_services.relayBase + pageAndQuery)) {
        return {};
    }
    request.setTimeouts(kRelayTimeoutMs, kRelayTimeoutMs, kRelayTimeoutMs, kRelayTimeoutMs);
    if (!request.send()) {
        logFailure("开放平台中转", request.error());
        return {};
    }
    return request.responseText();
}

std::string TopApiClient::itemInfo(std::string_view itemIds, std::string_view platform,
                                   std::string_view fields, std::stop_token stop) const
{
    const std::string relayed =
        relay("topapi_shangpinxiangqingjianban.php" + std::string(kRelayQuery) +
                  query({{"fields", fields}, {"platform", platform}, {"num_iids", itemIds}}),
              stop);
    if (relayed.find("small_images") != std::string::npos) {
        return relayed;
    }
    return gatewayText("taobao.tbk.item.info.get",
                       {{"fields", std::string(fields)},
                        {"platform", std::string(platform)},
                        {"num_iids", std::string(itemIds)}},
                       "json", {}, stop);
}

std::string TopApiClient::privilegeLink(std::string_view itemId, std::string_view adzoneId,
                                        std::string_view platform, std::string_view siteId,
                                        std::string_view me, std::string_view session,
                                        std::stop_token stop) const
{
    const std::string relayed = relay("topapi_gaoxiao.php" + std::string(kRelayQuery) +
                                          query({{"item_id", itemId},
                                                 {"adzone_id", adzoneId},
                                                 {"platform", platform},
                                                 {"site_id", siteId},
                                                 {"me", me},
                                                 {"session", session}}),
                                      stop);
    if (relayed.find("tbk_privilege_get_response") != std::string::npos ||
        relayed.find("error_response") != std::string::npos) {
        return relayed;
    }
    return gatewayText("taobao.tbk.privilege.get",
                       {{"item_id", std::string(itemId)},
                        {"adzone_id", std::string(adzoneId)},
                        {"platform", std::string(platform)},
                        {"site_id", std::string(siteId)},
                        {"me", std::string(me)}},
                       "json", session, stop);
}

std::string TopApiClient::shortLink(std::string_view url, std::stop_token stop) const
{
    const std::string relayed = relay("topapi_wuliao.php" + std::string(kRelayQuery) +
                                          "&requests={%22url%22:%22" + TextUtil::urlEncode(url) + "%22}",
                                      stop);
    const std::string content =
        TextUtil::replaceAll(TextUtil::between(relayed, "content\":\"", "\"", true), "\\/", "/");
    if (content.find("http") != std::string::npos) {
        return content;
    }
    const std::string requests = "{\"url\":\"" + TextUtil::replaceAll(url, "/", "\\/") + "\"}";
    const std::string answer =
        gatewayText("taobao.tbk.spread.get", {{"requests", requests}}, "xml", {}, stop);
    return TextUtil::between(answer, "<content>", "</content>");
}

std::string TopApiClient::taobaoToken(std::string_view text, std::string_view url, std::string_view logo,
                                      std::stop_token stop) const
{
    const std::string relayed = relay("topapi_taobaoketaokouling.php" + std::string(kRelayQuery) +
                                          query({{"text", text}, {"url", url}, {"logo", logo}}),
                                      stop);
    const std::string model = TextUtil::between(relayed, "model\":\"", "\"", true);
    if (!blank(model)) {
        return model;
    }
    const std::string answer = gatewayText("taobao.tbk.tpwd.create",
                                           {{"user_id", "0"},
                                            {"text", std::string(text)},
                                            {"url", TextUtil::replaceAll(url, "http://", "https://")},
                                            {"logo", std::string(logo)}},
                                           "xml", {}, stop);
    return TextUtil::between(answer, "<model>", "</model>");
}

std::string TopApiClient::memberId() const
{
    const auto s = m_settings.snapshot();
    std::string member = TextUtil::between(s->组合框_pidQQ群, "mm_", "_");
    return member.empty() ? TextUtil::between(s->组合框_pid微信群, "mm_", "_") : member;
}

void TopApiClient::authorize(std::stop_token stop)
{
    if (!m_alliance.requireLogin()) {
        return;
    }
    if (m_settings.snapshot()->单选框_转链方式_当前) {
        probePermissions(stop);
    }
    const std::string member = memberId();
    if (member.empty()) {
        m_dialog.ask("请先设置默认PID！");
        return;
    }
    const auto openWindow = [&] {
        if (m_openWindow) {
            m_openWindow(member);
        }
    };
    if (!m_settings.snapshot()->单选框_多台电脑登录) {
        openWindow();
        return;
    }
    if (!m_store.configured()) {
        m_log.add("API授权：没有设置授权服务器，请登录授权");
    }
    const StoredAuthorization stored = m_store.read(member, stop);
    if (stored.member.empty() || stored.session.empty() || stored.time.empty() || stored.member != member) {
        openWindow();
        return;
    }
    const auto age = AuthorizationStore::ageInDays(stored.time, m_clock.localNow());
    if (!age || *age >= kAuthorizationDays) {
        openWindow();
        return;
    }
    setSession(stored.session);
    m_dialog.ask("获取授权完成！\r\n授权时间：" + stored.time + "\r\n 授权还可以用：" +
                 std::to_string(kAuthorizationDays - *age) + " 天！");
}

void TopApiClient::acceptAuthorization(const std::string& memberId, const std::string& session,
                                       std::stop_token stop)
{
    if (session.empty()) {
        return;
    }
    if (m_settings.snapshot()->单选框_多台电脑登录) {
        const bool saved = m_store.write(memberId, session, AuthorizationStore::timeText(m_clock.localNow()),
                                         std::move(stop));
        m_log.add(std::string("API授权，保存服务器状态：") + (saved ? "成功" : "失败"));
    }
    setSession(session);
    m_log.add("API授权成功");
}

void TopApiClient::deleteAuthorization(std::stop_token stop)
{
    const std::string member = memberId();
    if (member.empty()) {
        m_dialog.ask("请先设置好QQ群或者微信群PID！");
        return;
    }
    const bool deleted = m_store.write(member, kDeletedSession, kDeletedTime, std::move(stop));
    if (deleted) {
        setSession({});
    }
    m_log.add(std::string("API授权，保存服务器状态：") + (deleted ? "删除授权成功" : "删除授权失败"));
}

void TopApiClient::probePermissions(std::stop_token stop)
{
    if (m_services.topAppKey.empty() || m_services.topAppSecret.empty() || m_services.topGateway.empty()) {
        m_log.add("接口权限检测：没有设置开放平台的应用（services.ini 的 app_key、app_secret 和 gateway），"
                  "当前接口无法使用！");
        return;
    }
    const auto s = m_settings.snapshot();
    const std::string pidText =
        s->组合框_pidQQ群.find("mm_") != std::string::npos ? s->组合框_pidQQ群 : s->组合框_pid微信群;
    const PidParts pid = AllianceSession::parsePid(TextUtil::between(pidText, "(", ")"));
    m_log.add("接口权限检测：正在检测当前接口……");
    for (const TopCurrentApi::Permission& permission :
         TopCurrentApi(*this).probe(pid, s->编辑框_ccess_token, stop)) {
        if (stop.stop_requested()) {
            return;
        }
        m_log.add("接口权限检测：" + permission.words);
    }
}

void TopApiClient::setSession(const std::string& session)
{
    m_settings.update([&](Settings& s) { s.编辑框_ccess_token = session; });
}
