/*
 * Turns one message into JSON calls on a bot's HTTP API and sorts the answers into outcomes. HTTP
 * traffic goes through call(), which folds transport failures, HTTP statuses and the bot's own
 * status into one Reply; send, ask and startProblem each read it in their own way. send splits the
 * message with messagesOf, builds the bodies, then posts them in turn under m_sending, spaced by
 * keepGap through m_lastSend. targetOf and groupNumber turn a list row into the group id that send
 * expects.
 */
#include "channels/QqBotChannel.h"

#include "channels/ClipboardMessage.h"
#include "channels/RiskSignals.h"
#include "compose/ImageMarkup.h"
#include "log/ActivityLog.h"
#include "platform/Clock.h"
#include "platform/Waiter.h"
#include "settings/FileUtil.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"
#include "web/HttpClient.h"
#include "web/HttpError.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <utility>

using nlohmann::json;

namespace {

std::string lf(std::string_view text)
{
    return TextUtil::replaceAll(text, "\r\n", "\n");
}

bool blank(std::string_view text)
{
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

// Accepts only a whole positive decimal number that fits 64 bits: "123" gives 123, while "", "0",
// "-5", "12a" and " 12" give nothing. from_chars stops at the first character it can't use without
// an error, hence the check that end reached the end of the text.
std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value <= 0)
        return std::nullopt;
    return value;
}

// Ids may come as a JSON string or an integer: 123 and "123" both give "123". Null (also the
// default for a missing field), a fraction or an object gives "", which callers treat as not
// given.
std::string textOf(const json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_number_integer())
        return std::to_string(value.get<std::int64_t>());
    return {};
}

// What the bot's API said to one call.
struct Reply {
    enum class Kind {
        Ok,        // status "ok", retcode 0
        Refused,   // the bot answered, but not with success; why says what it said
        Failed,    // no answer; error says why
        Cancelled, // the run was stopped
    };
    Kind kind = Kind::Failed;
    json data;
    std::string why;
    std::string code;  // Refused: the retcode, when it gave one
    std::string words; // Refused: everything it said, for RiskSignals
    HttpError error = HttpError::None;
    int status = 0; // the HTTP status of an answer
    // Refused: the bot took the request and answered that it failed (HTTP 200 with its own
    // status), rather than turning the request away before looking at it.
    bool failedByBot = false;
};

// A token turned away: without one, some bots answer 403 rather than 401.
bool tokenMissing(int status, const QqBotConfig& config)
{
    return status == 401 || (status == 403 && config.accessToken.empty());
}

std::string statusWords(int status, const QqBotConfig& config)
{
    if (tokenMissing(status, config))
        return "机器人要求访问令牌，请在 config/services.ini [qqbot] access_token 填写";
    switch (status) {
    case 403:
        return "访问令牌不对，请核对 config/services.ini [qqbot] access_token";
    case 404:
        return "机器人不支持这个接口";
    default:
        return "机器人回答 HTTP " + std::to_string(status);
    }
}

// Sends one POST and logs nothing, so each caller decides what is reported. Ok needs three things
// at once: HTTP 200, status "ok" and an integer retcode 0.
Reply call(const QqBotConfig& config, std::string_view action, const json& body, std::stop_token stop)
{
    HttpRequest request;
    request.url = config.apiUrl + "/" + std::string(action);
    request.method = HttpMethod::Post;
    // By default dump() throws on bytes that aren't valid UTF-8; replace puts U+FFFD there, so a
    // message with a damaged character can still be sent.
    request.bodyBytes = body.dump(-1, ' ', false, json::error_handler_t::replace);
    request.headers = "Content-Type: application/json; charset=utf-8\r\nAccept: application/json";
    if (!config.accessToken.empty())
        request.headers += "\r\nAuthorization: Bearer " + config.accessToken;
    request.followRedirects = false;
    request.timeoutSeconds = config.timeoutSeconds;
    request.stop = std::move(stop);
    const HttpResponse response = HttpClient::send(request);

    Reply reply;
    if (response.cancelled()) {
        reply.kind = Reply::Kind::Cancelled;
        return reply;
    }
    if (!response.ok()) {
        reply.error = response.error;
        return reply;
    }
    // An answer exists from here on, so the Reply counts as Refused until the success check below.
    // The early return leaves failedByBot false, which puts an unreadable answer with the requests
    // turned away.
    reply.kind = Reply::Kind::Refused;
    reply.status = response.statusCode;
    // The last argument turns exceptions off, so bad JSON yields a discarded value. The object
    // check matters too, because value() throws on anything but an object.
    const json answer = json::parse(response.bytes, nullptr, false);
    if (answer.is_discarded() || !answer.is_object()) {
        reply.why =
            response.statusCode == 200 ? "机器人的回答无法识别" : statusWords(response.statusCode, config);
        return reply;
    }
    const std::string status = textOf(answer.value("status", json()));
    const json retcode = answer.value("retcode", json());
    if (response.statusCode == 200 && status == "ok" && retcode.is_number_integer() &&
        retcode.get<std::int64_t>() == 0) {
        reply.kind = Reply::Kind::Ok;
        reply.data = answer.value("data", json());
        return reply;
    }
    // An action the bot does not have (an api_url with a wrong path) is not about the message,
    // whatever HTTP status carries it.
    constexpr std::int64_t kUnknownAction = 1404;
    // HTTP 200 with retcode 100 gives true; HTTP 200 with 1404, or HTTP 401 whatever the body,
    // gives false. A missing retcode under HTTP 200 counts as the bot's own failure.
    reply.failedByBot = response.statusCode == 200 &&
                        !(retcode.is_number_integer() && retcode.get<std::int64_t>() == kUnknownAction);
    std::string words = textOf(answer.value("wording", json()));
    if (words.empty())
        words = textOf(answer.value("message", json()));
    if (words.empty())
        words = textOf(answer.value("msg", json()));
    // All three fields are kept for RiskSignals, not only the first non-empty one shown to the
    // user, since a telling phrase may be in a field that was passed over.
    reply.words = textOf(answer.value("wording", json())) + "\n" + textOf(answer.value("message", json())) +
                  "\n" + textOf(answer.value("msg", json()));
    if (retcode.is_number_integer())
        reply.code = std::to_string(retcode.get<std::int64_t>());
    if (words.empty())
        words = response.statusCode == 200 ? "状态 " + (status.empty() ? std::string("（无）") : status)
                                           : statusWords(response.statusCode, config);
    // The reason goes into single-line messages, so breaks turn into spaces: "a\r\nb" with retcode
    // 100 becomes "a b（retcode 100）".
    reply.why = TextUtil::replaceAll(lf(words), "\n", " ");
    if (retcode.is_number_integer())
        reply.why += "（retcode " + std::to_string(retcode.get<std::int64_t>()) + "）";
    return reply;
}

std::string failureLine(HttpError error)
{
    return httpFailureLine(QqBotChannel::kService, error);
}

// A query's data when the bot answered it; otherwise nothing, with the failure in the log
// (refusedLine: what the bot's own words follow).
std::optional<json> ask(const QqBotConfig& config, ActivityLog& log, std::string_view action,
                        const std::string& refusedLine, Waiter& waiter)
{
    // The waiter's stop token is passed on, unlike in send(): a query posts nothing, so cutting it
    // off leaves no doubt about what reached a group.
    const Reply reply = call(config, action, json::object(), waiter.stopToken());
    switch (reply.kind) {
    case Reply::Kind::Cancelled:
        return std::nullopt;
    case Reply::Kind::Failed:
        log.add(failureLine(reply.error));
        return std::nullopt;
    case Reply::Kind::Refused:
        log.add(refusedLine + reply.why);
        return std::nullopt;
    case Reply::Kind::Ok:
        break;
    }
    return reply.data;
}

std::string groupText(std::string_view id, std::string_view name)
{
    return std::string(name) + "（" + std::string(id) + "）";
}

} // namespace

QqBotConfig QqBotConfig::fromServices(const ServiceConfig& services, std::vector<std::string>* problems)
{
    QqBotConfig config;
    config.apiUrl = std::string(TextUtil::trim(services.qqBotApiUrl));
    // call() adds its own "/" before the action, so all slashes at the end go: "host//" becomes
    // "host".
    while (config.apiUrl.ends_with('/'))
        config.apiUrl.pop_back();
    config.accessToken = std::string(TextUtil::trim(services.qqBotAccessToken));
    const auto problem = [&](std::string_view key, const std::string& value, std::string_view fallback) {
        if (problems)
            problems->push_back("config/services.ini [qqbot] " + std::string(key) + "=" + value +
                                " 无法识别，已改用默认值：" + std::string(fallback));
    };
    const std::string pictures(TextUtil::trim(services.qqBotPictures));
    if (pictures == "together")
        config.pictures = QqBotPictures::Together;
    else if (!pictures.empty() && pictures != "separate")
        problem("pictures", pictures, "separate");
    const std::string gap(TextUtil::trim(services.qqBotSendGapMs));
    if (!gap.empty()) {
        // "0" needs its own case because number() refuses it; it turns the gap off. "500" sets
        // 500, and "-5" or "1s" keeps the default 1000 with a problem line.
        if (gap == "0")
            config.sendGapMs = 0;
        else if (const std::optional<std::int64_t> ms = number(gap))
            config.sendGapMs = *ms;
        else
            problem("send_gap_ms", gap, "1000");
    }
    return config;
}

QqBotChannel::QqBotChannel(QqBotConfig config, ActivityLog& log, const Clock& clock, PictureTest isPicture)
    : m_config(std::move(config)), m_log(log), m_clock(clock), m_isPicture(std::move(isPicture))
{
}

std::vector<QqBotChannel::Message> QqBotChannel::messagesOf(std::string_view message, QqBotPictures mode)
{
    std::vector<Message> messages;
    const std::vector<ImageMarkup::Picture> pictures = ImageMarkup::pictures(message);
    if (mode == QqBotPictures::Separate) {
        // Pictures first, text last: two pictures with a caption make three messages. send()
        // relies on this order, since a stop partway then leaves pictures without the text.
        for (const ImageMarkup::Picture& picture : pictures)
            messages.push_back({{Segment::Type::Image, picture.path}});
        if (const std::string text = lf(ClipboardMessage::plainText(message)); !blank(text))
            messages.push_back({{Segment::Type::Text, text}});
        return messages;
    }
    // As the pasted rich edit shows it: each picture where its markup stands, the text around.
    Message one;
    // End of the last picture's markup, where the next text begins. With "ab", markup from 2 up to
    // 9, then "cd", the parts are text "ab", the image, and text "cd" from offset 9. Adjacent
    // pictures have begin equal to at, so no empty text comes between them.
    std::size_t at = 0;
    for (const ImageMarkup::Picture& picture : pictures) {
        if (picture.begin > at)
            one.push_back({Segment::Type::Text, lf(message.substr(at, picture.begin - at))});
        one.push_back({Segment::Type::Image, picture.path});
        at = picture.end;
    }
    if (at < message.size())
        one.push_back({Segment::Type::Text, lf(message.substr(at))});
    // Line breaks alone at the ends of the message would show as empty lines.
    while (!one.empty() && one.back().type == Segment::Type::Text && blank(one.back().value))
        one.pop_back();
    while (!one.empty() && one.front().type == Segment::Type::Text && blank(one.front().value))
        one.erase(one.begin());
    if (!one.empty())
        messages.push_back(std::move(one));
    return messages;
}

// A name match wins over reading the name as a number: for a group called "12345" with id 678 the
// result is "678". Only when no group has that name is "12345" itself returned, without a check
// that the account is in it.
std::optional<std::string> QqBotChannel::groupNumber(std::string_view name, const std::vector<Group>& groups,
                                                     std::string* why)
{
    std::optional<std::string> found;
    for (const Group& group : groups) {
        if (group.name != name)
            continue;
        // The loop runs on after a hit to catch a second group of the same name. Picking either
        // could post into the wrong group, so the name is refused.
        if (found) {
            if (why)
                *why = "机器人的账号里有不止一个叫【" + std::string(name) + "】的群，请把群号写进QQ群列表";
            return std::nullopt;
        }
        found = group.id;
    }
    if (found)
        return found;
    if (number(name))
        return std::string(name);
    if (why)
        *why = "QQ机器人不在群【" + std::string(name) + "】里，请在QQ里加入这个群或把它从列表删掉";
    return std::nullopt;
}

// A row's own number decides alone: if it isn't among the groups, the name isn't tried, as it
// could belong to another group. Numbers are compared as text.
std::optional<std::string> QqBotChannel::targetOf(const GroupEntry& row, const std::vector<Group>& groups,
                                                  std::string* why)
{
    const std::string_view own = TextUtil::trim(row.number);
    if (own.empty())
        return groupNumber(row.name, groups, why);
    if (std::any_of(groups.begin(), groups.end(), [&](const Group& group) { return group.id == own; }))
        return std::string(own);
    if (why)
        *why = "QQ机器人不在群【" + row.name + "】（群号 " + std::string(own) +
               "）里，请在QQ里加入这个群或把它从列表删掉";
    return std::nullopt;
}

// Needs m_sending held, as it reads m_lastSend. Before the first send, or with the gap at 0, it
// only checks for a stop.
bool QqBotChannel::keepGap(Waiter& waiter)
{
    if (!m_lastSend || m_config.sendGapMs <= 0)
        return !waiter.stopRequested();
    // With the last send at 10000, a gap of 1000 and the clock at 10400, 600 ms are left to wait;
    // at 11200 it is -200 and the send goes at once.
    const std::int64_t left = *m_lastSend + m_config.sendGapMs - m_clock.nowMillis();
    if (left > 0)
        return waiter.wait(left);
    return !waiter.stopRequested();
}

// Checks, picture loading and encoding come first, without the lock, so they don't hold up another
// send. The first body that fails ends the post: messages already sent stay in the group and later
// ones aren't tried.
SendOutcome QqBotChannel::send(std::string_view groupId, std::string_view groupName, std::string_view message,
                               Waiter& waiter)
{
    const std::string group = groupText(groupId, groupName);
    if (!m_config.configured()) {
        m_log.add("QQ机器人未配置（config/services.ini [qqbot] api_url），跳过QQ群：" + group);
        return SendOutcome::skipped("QQ机器人未配置");
    }
    const std::optional<std::int64_t> groupNumber = number(groupId);
    if (!groupNumber) {
        m_log.add("QQ群号无法识别，跳过QQ群：" + group);
        return SendOutcome::skipped("群号无法识别");
    }

    // The picture bytes, read once; a picture that is not one is left out.
    std::vector<json> bodies;
    for (const Message& each : messagesOf(message, m_config.pictures)) {
        json segments = json::array();
        for (const Segment& segment : each) {
            if (segment.type == Segment::Type::Text) {
                segments.push_back({{"type", "text"}, {"data", {{"text", segment.value}}}});
                continue;
            }
            const std::optional<std::string> bytes = FileUtil::readFile(segment.value);
            if (!bytes) {
                m_log.add("图片读取失败，不发送这张图片：" + segment.value);
                continue;
            }
            if (!m_isPicture(*bytes)) {
                m_log.add("图片无法识别，不发送这张图片：" + segment.value);
                continue;
            }
            segments.push_back(
                {{"type", "image"}, {"data", {{"file", "base64://" + TextUtil::base64(*bytes)}}}});
        }
        if (!segments.empty())
            bodies.push_back(
                {{"group_id", *groupNumber}, {"message", std::move(segments)}, {"auto_escape", false}});
    }
    if (bodies.empty()) {
        m_log.add("消息没有可发送的内容，跳过QQ群：" + group);
        return SendOutcome::skipped("消息没有可发送的内容");
    }

    // Held over the whole post, waits included, so the messages of two posts through this channel
    // don't interleave and m_lastSend has one user at a time.
    std::lock_guard lock(m_sending);
    for (const json& body : bodies) {
        // A stop before the last message (the text) leaves the group at most pictures, not the deal.
        if (!keepGap(waiter))
            return SendOutcome::stopped(false);
        // A call once begun is let finish (its time-out bounds it): cut off, nobody could tell
        // whether the group got the message, and the deal would be lost or posted twice.
        const Reply reply = call(m_config, "send_group_msg", body, std::stop_token());
        // Set whatever the answer was, since a failed call may still have reached the group. Time
        // counts from the end of the call: one begun at 10000 and answered at 13000 holds the next
        // back until 14000 with a gap of 1000.
        m_lastSend = m_clock.nowMillis();
        switch (reply.kind) {
        case Reply::Kind::Cancelled:
            return SendOutcome::stopped(false);
        case Reply::Kind::Failed:
            m_log.add(failureLine(reply.error) + "，QQ群：" + group);
            // A bot that does not answer in time may be one whose account is held back; one that
            // cannot be reached says nothing about the account.
            return SendOutcome::skipped(std::string(httpErrorText(reply.error)),
                                        reply.error == HttpError::NoAnswer ? SendOutcome::Signal::TimedOut
                                                                           : SendOutcome::Signal::None);
        case Reply::Kind::Refused:
            m_log.add("QQ机器人未能发送到QQ群 " + group + "：" + reply.why);
            // The bot's own no to this message stands; a request turned away (token, address)
            // goes through once that is put right, and a held-back account's once it recovers.
            if (const SendOutcome::Signal signal =
                    RiskSignals::classify(RiskService::QqBot, reply.code, reply.words).signal;
                reply.failedByBot && signal != SendOutcome::Signal::Restricted) {
                return SendOutcome::refusedBy(reply.why, signal);
            } else {
                // HTTP 401 lands here, and so does HTTP 200 with a Restricted signal. HTTP 200
                // with retcode 100 and another signal takes the branch above. Both pass the signal
                // on.
                return SendOutcome::skipped(reply.why, signal);
            }
        case Reply::Kind::Ok:
            break;
        }
        // data may be null even on success, and value() would throw on it, so that counts as no
        // id. An id of 0 becomes the text "0" and passes.
        const json id = reply.data.is_object() ? reply.data.value("message_id", json()) : json();
        if (textOf(id).empty()) {
            // It may still go out (a queued send): sending it again could post it twice.
            const std::string why = "机器人的回答没有消息编号";
            m_log.add("QQ机器人未能确认发送到QQ群 " + group + "：" + why);
            return SendOutcome::refusedBy(why, SendOutcome::Signal::Refused);
        }
    }
    return SendOutcome::delivered();
}

// Takes no m_sending lock, so it can run while a send is under way. An account without groups
// gives an empty list, not nullopt.
std::optional<std::vector<QqBotChannel::Group>> QqBotChannel::groupList(Waiter& waiter)
{
    if (!m_config.configured()) {
        m_log.add("QQ机器人未配置（config/services.ini [qqbot] api_url），无法获取QQ群");
        return std::nullopt;
    }
    const std::optional<json> data = ask(m_config, m_log, "get_group_list", "QQ机器人获取QQ群失败：", waiter);
    if (!data)
        return std::nullopt;
    if (!data->is_array()) {
        m_log.add("QQ机器人获取QQ群失败：机器人的回答无法识别");
        return std::nullopt;
    }
    std::vector<Group> groups;
    for (const json& entry : *data) {
        if (!entry.is_object())
            continue;
        Group group{textOf(entry.value("group_id", json())), textOf(entry.value("group_name", json()))};
        if (group.id.empty()) {
            m_log.add("QQ机器人的群列表里有一项没有群号，已略过");
            continue;
        }
        groups.push_back(std::move(group));
    }
    return groups;
}

// The user id decides whether an account is logged in; a missing nickname just stays empty. A
// failed query leaves the account noted earlier in place.
std::optional<QqBotChannel::Account> QqBotChannel::loginInfo(Waiter& waiter)
{
    if (!m_config.configured()) {
        m_log.add("QQ机器人未配置（config/services.ini [qqbot] api_url）");
        return std::nullopt;
    }
    const std::optional<json> data =
        ask(m_config, m_log, "get_login_info", "QQ机器人未登录或拒绝了请求：", waiter);
    if (!data)
        return std::nullopt;
    Account account;
    if (data->is_object()) {
        account.userId = textOf(data->value("user_id", json()));
        account.nickname = textOf(data->value("nickname", json()));
    }
    if (account.userId.empty()) {
        m_log.add("QQ机器人未登录：回答里没有QQ号");
        return std::nullopt;
    }
    noteAccount(account.userId);
    return account;
}

// Returns a copy made under the lock. The mutex is separate from m_sending, so asking for the
// account doesn't wait for a send in progress.
std::string QqBotChannel::account() const
{
    std::lock_guard lock(m_accountMutex);
    return m_account;
}

void QqBotChannel::noteAccount(std::string userId) const
{
    std::lock_guard lock(m_accountMutex);
    m_account = std::move(userId);
}

// Each check builds on the one before: bot reachable and token accepted, account logged in, group
// list given, rows found in it. The first problem ends the check. A stop also comes back as text,
// not as nullopt.
std::optional<std::string> QqBotChannel::startProblem(const std::vector<GroupEntry>& groups,
                                                      int timeoutSeconds, std::stop_token stop) const
{
    QqBotConfig config = m_config;
    config.timeoutSeconds = timeoutSeconds;
    const std::string settingsHint = "config/services.ini的[qqbot]";
    // What a turned-away or unanswered call means for the user; nullopt when the bot answered.
    const auto unusable = [&](const Reply& reply) -> std::optional<std::string> {
        switch (reply.kind) {
        case Reply::Kind::Ok:
        case Reply::Kind::Cancelled:
            return std::nullopt;
        case Reply::Kind::Failed:
            return "QQ机器人没有连接：" + config.apiUrl + " 没有回答（" +
                   std::string(httpErrorText(reply.error)) +
                   "）。请先启动QQ机器人（NapCat、LLOneBot或Lagrange."
                   "OneBot）并开启它的HTTP服务，地址和端口要和" +
                   settingsHint + " api_url一样！";
        case Reply::Kind::Refused:
            break;
        }
        if (tokenMissing(reply.status, config))
            return "QQ机器人拒绝了访问令牌：机器人要求访问令牌，请把机器人里设置的token填写到" +
                   settingsHint + " access_token！";
        if (reply.status == 403)
            return "QQ机器人拒绝了访问令牌：" + settingsHint +
                   " access_token和机器人里设置的token不一样，请核对！";
        // A 404, an HTTP 200 whose body isn't a JSON object, and retcode 1404 all end here, as
        // signs that something other than the expected API answers at api_url.
        if (!reply.failedByBot)
            return "QQ机器人没有连接：" + config.apiUrl + " 的回答不是QQ机器人的（" + reply.why +
                   "），请核对" + settingsHint + " api_url！";
        // The bot itself reported a failure, so address and token aren't to blame. What it means
        // depends on the call, and the code after each call words it.
        return std::nullopt;
    };

    const Reply login = call(config, "get_login_info", json::object(), stop);
    if (login.kind == Reply::Kind::Cancelled)
        return "已取消";
    if (std::optional<std::string> problem = unusable(login))
        return problem;
    // A login call that the bot answered with a failure leaves userId empty and gets the same
    // message as a missing id, with the bot's words added; "0" counts as no account too.
    const std::string userId = login.kind == Reply::Kind::Ok && login.data.is_object()
                                   ? textOf(login.data.value("user_id", json()))
                                   : "";
    if (userId.empty() || userId == "0")
        return "QQ机器人没有登录QQ账号" + (login.why.empty() ? std::string() : "（" + login.why + "）") +
               "：请在机器人里登录要发单的QQ号后再开始！";
    noteAccount(userId);

    const Reply list = call(config, "get_group_list", json::object(), stop);
    if (list.kind == Reply::Kind::Cancelled)
        return "已取消";
    if (std::optional<std::string> problem = unusable(list))
        return problem;
    if (list.kind != Reply::Kind::Ok || !list.data.is_array())
        return "QQ机器人没有给出QQ群列表" + (list.why.empty() ? std::string() : "（" + list.why + "）") +
               "，请稍后再试！";
    std::vector<Group> known;
    for (const json& entry : list.data) {
        if (entry.is_object())
            known.push_back(
                {textOf(entry.value("group_id", json())), textOf(entry.value("group_name", json()))});
    }
    // Only whether a row has a target matters here; the id itself is dropped. The first row
    // without one is reported, and an empty list of rows passes.
    for (const GroupEntry& row : groups) {
        std::string why;
        if (!targetOf(row, known, &why))
            return why + "！";
    }
    return std::nullopt;
}
