#include "fakes/FakeOneBot.h"

#include "platform/Clock.h"
#include "platform/sim/PictureCheck.h"
#include "text/TextUtil.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <optional>
#include <utility>

using nlohmann::json;

namespace {

std::string escaped(std::string text, bool parameter)
{
    text = TextUtil::replaceAll(text, "&", "&amp;");
    text = TextUtil::replaceAll(text, "[", "&#91;");
    text = TextUtil::replaceAll(text, "]", "&#93;");
    if (parameter) {
        text = TextUtil::replaceAll(text, ",", "&#44;");
    }
    return text;
}

std::string hmacSha1Hex(const std::string& key, const std::string& body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &size);
    std::string hex;
    for (unsigned int i = 0; i < size; ++i) {
        static constexpr char kDigits[] = "0123456789abcdef";
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 0x0F];
    }
    return hex;
}

std::string okAnswer(json data)
{
    return json{{"status", "ok"}, {"retcode", 0},  {"data", std::move(data)},
                {"message", ""},  {"wording", ""}, {"echo", nullptr}}
        .dump();
}

std::string failedAnswer(int retcode, const std::string& message)
{
    return json{{"status", "failed"}, {"retcode", retcode}, {"data", nullptr},
                {"message", message}, {"wording", message}, {"echo", nullptr}}
        .dump();
}

constexpr const char* kSendTimeout = "Timeout: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg "
                                     "ListenerName:NodeIKernelMsgListener/onMsgInfoListUpdate EventRet:\n{\n "
                                     "   \"result\": 0,\n    \"errMsg\": \"\"\n}\n";

// NapCat's answer when the account is not (or no longer) in the group.
constexpr const char* kNotInGroup =
    "EventChecker Failed: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg "
    "ListenerName:NodeIKernelMsgListener/onMsgInfoListUpdate EventRet:\n{\n    \"result\": 110,\n    "
    "\"errMsg\": \"发送失败，你已被移出该群，请重新加群。\"\n}\n";

// Strict base64 (padded, no line breaks); nullopt when the text is not.
std::optional<std::string> unbase64(const std::string& text)
{
    if (text.empty() || text.size() % 4 != 0)
        return std::nullopt;
    std::string bytes(text.size() / 4 * 3, '\0');
    const int size =
        EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (size < 0)
        return std::nullopt;
    std::size_t padding = 0;
    if (text.ends_with("=="))
        padding = 2;
    else if (text.ends_with("="))
        padding = 1;
    bytes.resize(static_cast<std::size_t>(size) - padding);
    return bytes;
}

std::optional<std::string> idText(const json& value)
{
    if (value.is_number_integer() && value.get<std::int64_t>() > 0)
        return std::to_string(value.get<std::int64_t>());
    if (value.is_string() && !value.get<std::string>().empty() &&
        value.get<std::string>().find_first_not_of("0123456789") == std::string::npos)
        return value.get<std::string>();
    return std::nullopt;
}

} // namespace

FakeOneBot::Segment FakeOneBot::text(std::string text)
{
    return {"text", {{"text", std::move(text)}}};
}

FakeOneBot::Segment FakeOneBot::image(std::string url)
{
    return {"image", {{"file", "5F3B2C1A.image"}, {"url", std::move(url)}}};
}

FakeOneBot::Segment FakeOneBot::face(int id)
{
    return {"face", {{"id", std::to_string(id)}}};
}

FakeOneBot::Segment FakeOneBot::at(std::string qq)
{
    return {"at", {{"qq", std::move(qq)}}};
}

FakeOneBot::FakeOneBot(std::string accessToken, std::string secret)
    : m_token(std::move(accessToken)), m_secret(std::move(secret)), m_api(std::make_unique<FakeServer>())
{
    serveApi(*m_api);
    m_reporter = std::thread([this] { report(); });
}

FakeOneBot::~FakeOneBot()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_reporter.join();
}

bool FakeOneBot::start()
{
    if (!m_api->start()) {
        return false;
    }
    m_apiPort = m_api->port();
    return true;
}

void FakeOneBot::stopApi()
{
    m_api->stop();
}

bool FakeOneBot::restartApi()
{
    m_api->stop();
    m_api = std::make_unique<FakeServer>();
    serveApi(*m_api);
    return m_api->startOn(m_apiPort);
}

std::string FakeOneBot::apiUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_apiPort);
}

void FakeOneBot::setGroups(std::vector<Group> groups)
{
    std::lock_guard lock(m_mutex);
    m_groups = std::move(groups);
}

void FakeOneBot::setEventUrl(std::string url)
{
    std::lock_guard lock(m_mutex);
    m_eventUrl = std::move(url);
}

void FakeOneBot::setSendFault(SendFault fault)
{
    std::lock_guard lock(m_mutex);
    m_sendFault = fault;
    m_faultFrom = 0;
}

void FakeOneBot::setSendFaultFrom(SendFault fault, std::size_t fromMessage)
{
    std::lock_guard lock(m_mutex);
    m_sendFault = fault;
    m_faultFrom = fromMessage;
}

std::size_t FakeOneBot::sendCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_sendCalls;
}

void FakeOneBot::setRestrictiveHours(const Clock& clock, int fromMinute, int toMinute)
{
    std::lock_guard lock(m_mutex);
    m_hoursClock = &clock;
    m_restrictiveFrom = fromMinute;
    m_restrictiveTo = toMinute;
}

std::vector<FakeOneBot::Refusal> FakeOneBot::refused() const
{
    std::lock_guard lock(m_mutex);
    return m_refused;
}

bool FakeOneBot::restrictiveNow() const
{
    if (m_hoursClock == nullptr || m_restrictiveFrom == m_restrictiveTo) {
        return false;
    }
    const LocalDateTime now = m_hoursClock->localNow();
    const int minute = now.hour * 60 + now.minute;
    if (m_restrictiveFrom < m_restrictiveTo) {
        return minute >= m_restrictiveFrom && minute < m_restrictiveTo;
    }
    return minute >= m_restrictiveFrom || minute < m_restrictiveTo;
}

std::vector<FakeOneBot::Received> FakeOneBot::received() const
{
    std::lock_guard lock(m_mutex);
    return m_received;
}

std::vector<FakeOneBot::Received> FakeOneBot::takeReceived()
{
    std::lock_guard lock(m_mutex);
    return std::exchange(m_received, {});
}

void FakeOneBot::setTimeSource(std::function<std::int64_t()> now)
{
    std::lock_guard lock(m_mutex);
    m_now = std::move(now);
}

void FakeOneBot::serveApi(FakeServer& server)
{
    // A restart should not wait long for idle keep-alive connections to run out.
    server.server().set_keep_alive_timeout(1);
    // answer gets the request's JSON body (an empty object without one) and gives the body of
    // the answer.
    const auto respond = [this](std::function<std::string(const json&)> answer) {
        return [this, answer](const httplib::Request& req, httplib::Response& res) {
            // The token as a bearer header or an access_token parameter.
            std::string given;
            const std::string authorization = req.get_header_value("Authorization");
            if (authorization.starts_with("Bearer ")) {
                given = authorization.substr(7);
            } else if (req.has_param("access_token")) {
                given = req.get_param_value("access_token");
            }
            if (!m_token.empty() && given.empty()) {
                res.status = 401;
                return;
            }
            if (!m_token.empty() && given != m_token) {
                res.status = 403;
                return;
            }
            const std::string type = req.get_header_value("Content-Type");
            if (req.method == "POST" && !req.body.empty() && !type.starts_with("application/json") &&
                !type.starts_with("application/x-www-form-urlencoded")) {
                res.status = 406;
                return;
            }
            json body = json::object();
            if (type.starts_with("application/json")) {
                body = json::parse(req.body, nullptr, false);
                if (body.is_discarded()) {
                    res.status = 400;
                    return;
                }
            }
            for (const auto& [key, value] : req.params) {
                if (body.is_object() && !body.contains(key))
                    body[key] = value;
            }
            res.set_content(answer(body), "application/json; charset=utf-8");
        };
    };
    const auto action = [respond](const std::string&, std::function<json()> data) {
        return respond([data](const json&) { return okAnswer(data()); });
    };
    const auto send = respond([this](const json& body) { return sendGroupMessage(body); });
    server.server().Post("/send_group_msg", send).Get("/send_group_msg", send);
    const auto groups = action("get_group_list", [this] {
        std::lock_guard lock(m_mutex);
        json list = json::array();
        for (const Group& group : m_groups) {
            list.push_back({{"group_id", std::stoll(group.id)},
                            {"group_name", group.name},
                            {"member_count", 300},
                            {"max_member_count", 500}});
        }
        return list;
    });
    const auto login = action("get_login_info", [] {
        return json{{"user_id", kSelfId}, {"nickname", kNickname}};
    });
    server.server().Post("/get_group_list", groups).Get("/get_group_list", groups);
    server.server().Post("/get_login_info", login).Get("/get_login_info", login);
    // Any other action, as NapCat answers one it does not have.
    const auto unknown = [](const httplib::Request& req, httplib::Response& res) {
        res.status = 404;
        res.set_content(failedAnswer(1404, "不支持的Api " + req.path.substr(1)),
                        "application/json; charset=utf-8");
    };
    server.server().Post(R"(/.+)", unknown);
}

std::string FakeOneBot::sendGroupMessage(const json& body)
{
    if (!body.is_object())
        return failedAnswer(1400, "请求体必须是对象");
    const std::optional<std::string> group = idText(body.value("group_id", json()));
    if (!group)
        return failedAnswer(1400, "参数错误：group_id 必须是群号");
    const json message = body.value("message", json());
    if (!message.is_array() || message.empty())
        return failedAnswer(1400, "参数错误：message 必须是非空的消息段数组");
    Received received{*group, {}, {}};
    for (const json& segment : message) {
        if (!segment.is_object() || !segment.value("type", json()).is_string() ||
            !segment.value("data", json()).is_object())
            return failedAnswer(1400, "参数错误：消息段格式不对");
        Segment parsed{segment["type"].get<std::string>(), {}};
        for (const auto& [key, value] : segment["data"].items()) {
            if (value.is_string())
                parsed.data[key] = value.get<std::string>();
            else
                parsed.data[key] = value.dump();
        }
        if (parsed.type == "text" && !parsed.data.contains("text"))
            return failedAnswer(1400, "参数错误：文字消息段没有 text");
        if (parsed.type == "image") {
            const std::string file = parsed.data.contains("file") ? parsed.data["file"] : "";
            if (!file.starts_with("base64://"))
                return failedAnswer(1400, "参数错误：图片只收 base64://");
            const std::optional<std::string> bytes = unbase64(file.substr(9));
            if (!bytes)
                return failedAnswer(1400, "参数错误：图片的 base64 无法解码");
            if (!PictureCheck::decodes(*bytes))
                return failedAnswer(1200, "Error: 文件格式不是图片，上传失败");
            received.pictures.push_back(*bytes);
        } else if (parsed.type != "text" && parsed.type != "face" && parsed.type != "at") {
            return failedAnswer(1400, "参数错误：不支持的消息段 " + parsed.type);
        }
        received.message.push_back(std::move(parsed));
    }
    std::lock_guard lock(m_mutex);
    const bool member =
        std::any_of(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.id == *group; });
    if (!member)
        return failedAnswer(1200, kNotInGroup);
    ++m_sendCalls;
    const SendFault fault = restrictiveNow()             ? SendFault::RiskControl
                            : m_sendCalls >= m_faultFrom ? m_sendFault
                                                         : SendFault::None;
    switch (fault) {
    case SendFault::RiskControl:
        m_refused.push_back({*group, m_hoursClock != nullptr ? m_hoursClock->nowMillis() : 0});
        return failedAnswer(1200, kSendTimeout);
    case SendFault::Failed:
        return failedAnswer(1200, "Error: 发送消息失败");
    case SendFault::None:
        break;
    }
    received.at = m_now ? m_now()
                        : std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    m_received.push_back(std::move(received));
    return okAnswer({{"message_id", m_nextMessageId++}});
}

std::string FakeOneBot::cqString(const std::vector<Segment>& message)
{
    std::string out;
    for (const Segment& segment : message) {
        if (segment.type == "text") {
            out += escaped(segment.data.at("text"), false);
            continue;
        }
        out += "[CQ:" + segment.type;
        for (const auto& [key, value] : segment.data) {
            out += "," + key + "=" + escaped(value, true);
        }
        out += "]";
    }
    return out;
}

void FakeOneBot::postGroupMessage(const std::string& group, const std::string& sender,
                                  std::vector<Segment> message, Format format)
{
    json segments = json::array();
    for (const Segment& segment : message) {
        json data = json::object();
        for (const auto& [key, value] : segment.data) {
            data[key] = value;
        }
        segments.push_back({{"type", segment.type}, {"data", std::move(data)}});
    }
    std::int64_t messageId = 0;
    {
        std::lock_guard lock(m_mutex);
        messageId = m_nextMessageId++;
    }
    const std::string raw = cqString(message);
    json event = {
        {"time", static_cast<std::int64_t>(std::time(nullptr))},
        {"self_id", kSelfId},
        {"post_type", "message"},
        {"message_type", "group"},
        {"sub_type", "normal"},
        {"message_id", messageId},
        {"group_id", std::stoll(group)},
        {"user_id", std::stoll(sender)},
        {"anonymous", nullptr},
        {"raw_message", raw},
        {"font", 0},
        {"sender",
         {{"user_id", std::stoll(sender)}, {"nickname", "群友"}, {"card", ""}, {"role", "member"}}}};
    event["message"] = format == Format::String ? json(raw) : segments;
    postEvent(event.dump());
}

void FakeOneBot::postEvent(std::string body)
{
    {
        std::lock_guard lock(m_mutex);
        m_last = body;
        m_queue.push_back(std::move(body));
    }
    m_wake.notify_all();
}

void FakeOneBot::postAgain()
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(m_last);
    }
    m_wake.notify_all();
}

std::vector<int> FakeOneBot::answers() const
{
    std::lock_guard lock(m_mutex);
    return m_answers;
}

std::size_t FakeOneBot::answered() const
{
    std::lock_guard lock(m_mutex);
    return m_answers.size();
}

void FakeOneBot::report()
{
    std::unique_ptr<httplib::Client> client;
    std::string clientUrl;
    while (true) {
        std::string body;
        std::string url;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_stopping) {
                return;
            }
            body = std::move(m_queue.front());
            m_queue.pop_front();
            url = m_eventUrl;
        }
        // "http://host:port/path": the client keeps its connection open between events.
        const std::size_t pathAt = url.find('/', url.find("://") + 3);
        const std::string base = url.substr(0, pathAt);
        const std::string path = pathAt == std::string::npos ? "/" : url.substr(pathAt);
        if (!client || clientUrl != base) {
            client = std::make_unique<httplib::Client>(base);
            client->set_keep_alive(true);
            client->set_read_timeout(10, 0);
            clientUrl = base;
        }
        httplib::Headers headers = {{"X-Self-ID", std::to_string(kSelfId)}};
        if (!m_secret.empty()) {
            headers.emplace("X-Signature", "sha1=" + hmacSha1Hex(m_secret, body));
        }
        // As the bots built on Node post: the body written once, without a length, so it goes
        // in chunks.
        const auto result = client->Post(
            path, headers,
            [&body](std::size_t, httplib::DataSink& sink) {
                sink.write(body.data(), body.size());
                sink.done();
                return true;
            },
            "application/json");
        std::lock_guard lock(m_mutex);
        m_answers.push_back(result ? result->status : -1);
    }
}
