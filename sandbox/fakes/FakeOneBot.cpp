#include "fakes/FakeOneBot.h"

#include "text/TextUtil.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <ctime>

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
    return json{{"status", "ok"}, {"retcode", 0}, {"data", std::move(data)}}.dump();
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

void FakeOneBot::serveApi(FakeServer& server)
{
    // A restart should not wait long for idle keep-alive connections to run out.
    server.server().set_keep_alive_timeout(1);
    const auto action = [this](const std::string& name, std::function<json()> data) {
        return [this, name, data](const httplib::Request& req, httplib::Response& res) {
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
            if (type.starts_with("application/json") &&
                json::parse(req.body, nullptr, false).is_discarded()) {
                res.status = 400;
                return;
            }
            res.set_content(okAnswer(data()), "application/json; charset=utf-8");
        };
    };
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
