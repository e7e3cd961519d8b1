#include "fakes/FakeH5Gateway.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace {

constexpr const char* kOk = "SUCCESS::调用成功";
constexpr const char* kTokenEmpty = "FAIL_SYS_TOKEN_EMPTY::令牌为空";
constexpr const char* kTokenExpired = "FAIL_SYS_TOKEN_EXOIRED::令牌过期";
constexpr const char* kIllegal = "FAIL_SYS_ILLEGAL_ACCESS::非法请求";
constexpr const char* kSessionExpired = "FAIL_SYS_SESSION_EXPIRED::Session过期";
constexpr const char* kNoSuchApi = "FAIL_SYS_API_NOT_FOUNDED::请求API不存在";
constexpr const char* kBadData = "FAIL_SYS_PARAM_FORMAT_ERROR::参数格式错误";
constexpr const char* kNotMember = "FAIL_BIZ_NOT_GROUP_MEMBER::不是群成员";

struct JsonValue {
    std::string text;
    bool isString = false;
};

// A flat JSON object of strings, numbers and literals, read strictly: the gateway refuses data
// that is not well-formed JSON.
class FlatJson {
public:
    static std::optional<std::map<std::string, JsonValue>> parse(std::string_view text)
    {
        FlatJson reader(text);
        std::map<std::string, JsonValue> object;
        if (!reader.take('{')) {
            return std::nullopt;
        }
        if (!reader.take('}')) {
            do {
                auto key = reader.string();
                if (!key || !reader.take(':')) {
                    return std::nullopt;
                }
                auto value = reader.value();
                if (!value) {
                    return std::nullopt;
                }
                object[*key] = std::move(*value);
            } while (reader.take(','));
            if (!reader.take('}')) {
                return std::nullopt;
            }
        }
        reader.skipSpace();
        if (reader.m_at != text.size()) {
            return std::nullopt;
        }
        return object;
    }

private:
    explicit FlatJson(std::string_view text) : m_text(text) {}

    void skipSpace()
    {
        while (m_at < m_text.size() && (m_text[m_at] == ' ' || m_text[m_at] == '\t' || m_text[m_at] == '\r' ||
                                        m_text[m_at] == '\n')) {
            ++m_at;
        }
    }

    bool take(char c)
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == c) {
            ++m_at;
            return true;
        }
        return false;
    }

    std::optional<JsonValue> value()
    {
        skipSpace();
        if (m_at < m_text.size() && m_text[m_at] == '"') {
            auto text = string();
            if (!text) {
                return std::nullopt;
            }
            return JsonValue{std::move(*text), true};
        }
        const std::size_t start = m_at;
        while (m_at < m_text.size() &&
               std::string_view("0123456789+-.eEtruefalsn").find(m_text[m_at]) != std::string_view::npos) {
            ++m_at;
        }
        if (m_at == start) {
            return std::nullopt;
        }
        return JsonValue{std::string(m_text.substr(start, m_at - start)), false};
    }

    std::optional<std::string> string()
    {
        if (!take('"')) {
            return std::nullopt;
        }
        std::string out;
        while (m_at < m_text.size()) {
            const char c = m_text[m_at++];
            if (c == '"') {
                return out;
            }
            if (static_cast<unsigned char>(c) < 0x20) {
                return std::nullopt;
            }
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_at >= m_text.size()) {
                return std::nullopt;
            }
            const char e = m_text[m_at++];
            switch (e) {
            case '"':
            case '\\':
            case '/':
                out += e;
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                // Only what the callers write: characters below U+0080.
                const std::string_view hex = m_text.substr(m_at, 4);
                if (hex.size() != 4 || !hex.starts_with("00") ||
                    hex.find_first_not_of("0123456789abcdefABCDEF") != std::string_view::npos) {
                    return std::nullopt;
                }
                const unsigned long code = std::stoul(std::string(hex), nullptr, 16);
                if (code >= 0x80) {
                    return std::nullopt;
                }
                out += static_cast<char>(code);
                m_at += 4;
                break;
            }
            default:
                return std::nullopt;
            }
        }
        return std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_at = 0;
};

std::string jsonString(std::string_view text)
{
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
        }
        out += c;
    }
    return out + "\"";
}

// The value of a cookie in a Cookie header.
std::string cookieValue(const std::string& header, std::string_view name)
{
    const std::string marker = std::string(name) + "=";
    std::size_t at = header.find(marker);
    while (at != std::string::npos && at > 0 && header[at - 1] != ' ' && header[at - 1] != ';') {
        at = header.find(marker, at + 1);
    }
    if (at == std::string::npos) {
        return {};
    }
    const std::string rest = header.substr(at + marker.size());
    return rest.substr(0, rest.find(';'));
}

bool allDigits(const std::string& text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find(separator, start);
        parts.push_back(text.substr(start, end - start));
        if (end == std::string::npos) {
            return parts;
        }
        start = end + 1;
    }
}

} // namespace

FakeH5Gateway::FakeH5Gateway(std::string appKey, std::string nick)
    : m_appKey(std::move(appKey)), m_nick(std::move(nick))
{
    const std::pair<const char*, const char*> apis[] = {
        {kSendPath, "mtop.taobao.chatting.group.sendmessage"},
        {kListPath, "mtop.taobao.chatting.group.listforseller"},
        {kUserPath, "mtop.user.getUserSimple"},
    };
    for (const auto& [path, api] : apis) {
        m_fake.server().Get(
            path, [this, api = std::string(api)](const httplib::Request& req, httplib::Response& res) {
                answerApi(req, res, api);
            });
    }
    m_fake.server().Get(kConsolePath, [this](const httplib::Request& req, httplib::Response& res) {
        answerConsole(req, res);
    });
}

std::string FakeH5Gateway::loginCookies() const
{
    std::lock_guard lock(m_mutex);
    return "cookie2=" + m_sessionId + ";unb=2200012345;t=5f0e9c1d;";
}

void FakeH5Gateway::endLoginSession()
{
    std::lock_guard lock(m_mutex);
    m_sessionId = "h5-session-" + std::to_string(++m_sessions);
}

void FakeH5Gateway::expireTokens()
{
    std::lock_guard lock(m_mutex);
    m_tokens.clear();
}

void FakeH5Gateway::addGroup(std::string groupId, std::string title)
{
    std::lock_guard lock(m_mutex);
    m_groups.push_back({std::move(groupId), std::move(title)});
}

std::vector<std::string> FakeH5Gateway::issuedTokens() const
{
    std::lock_guard lock(m_mutex);
    return m_issued;
}

std::vector<FakeH5Gateway::Message> FakeH5Gateway::messages() const
{
    std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<FakeH5Gateway::Message> FakeH5Gateway::messages(const std::string& groupId) const
{
    std::vector<Message> of;
    for (const Message& m : messages()) {
        if (m.groupId == groupId) {
            of.push_back(m);
        }
    }
    return of;
}

void FakeH5Gateway::answerApi(const httplib::Request& req, httplib::Response& res, const std::string& api)
{
    const std::string cookies = req.get_header_value("Cookie");
    const std::string tokenCookie = cookieValue(cookies, "_m_h5_tk");
    const std::string token = tokenCookie.substr(0, tokenCookie.find('_'));
    const std::string session = cookieValue(cookies, "cookie2");
    const std::string data = req.get_param_value("data");
    const std::string t = req.get_param_value("t");
    std::string ret = kOk;
    std::string body = "{}";
    if (req.get_param_value("appKey") != m_appKey) {
        ret = kIllegal;
    } else if (token.empty()) {
        issueToken(res, session);
        ret = kTokenEmpty;
    } else if (!tokenValid(token, cookieValue(cookies, "_m_h5_tk_enc"), session)) {
        issueToken(res, session);
        ret = kTokenExpired;
    } else if (!allDigits(t) || req.get_param_value("sign") !=
                                    TextUtil::md5Hex(token + "&" + t + "&" + m_appKey + "&" + data)) {
        ret = kIllegal;
    } else if (req.get_param_value("api") != api) {
        ret = kNoSuchApi;
    } else if (!loggedIn(req)) {
        ret = kSessionExpired;
    } else {
        body = dispatch(api, data, ret);
    }
    std::string answer = R"({"api":)" + jsonString(api) + R"(,"data":)" + body + R"(,"ret":[)" +
                         jsonString(ret) + R"(],"v":"1.0"})";
    const std::string callback = req.get_param_value("callback");
    if (!callback.empty()) {
        answer = callback + "(" + answer + ")";
    }
    res.set_content(answer, "application/json;charset=UTF-8");
    holdIfAsked(req.path);
}

void FakeH5Gateway::holdNext(std::string path)
{
    std::lock_guard lock(m_holdMutex);
    m_holdPath = std::move(path);
    m_released = false;
}

bool FakeH5Gateway::holding() const
{
    std::lock_guard lock(m_holdMutex);
    return m_holding;
}

void FakeH5Gateway::release()
{
    std::lock_guard lock(m_holdMutex);
    m_holdPath.clear();
    m_released = true;
    m_holdChanged.notify_all();
}

void FakeH5Gateway::holdIfAsked(const std::string& path)
{
    std::unique_lock lock(m_holdMutex);
    if (m_holdPath.empty() || m_holdPath != path) {
        return;
    }
    m_holdPath.clear();
    m_holding = true;
    m_holdChanged.wait(lock, [this] { return m_released; });
    m_holding = false;
}

void FakeH5Gateway::answerConsole(const httplib::Request& req, httplib::Response& res) const
{
    const bool known = loggedIn(req);
    res.set_header("Set-Cookie", "JSESSIONID=console-" + std::to_string(nowMs()) + "; Path=/; HttpOnly");
    res.set_content(req.get_param_value("callback") + "({\"success\":" + (known ? "true" : "false") + "})",
                    "text/javascript;charset=UTF-8");
}

std::string FakeH5Gateway::dispatch(const std::string& api, const std::string& data, std::string& ret)
{
    if (!FlatJson::parse(data)) {
        ret = kBadData;
        return "{}";
    }
    if (api == "mtop.taobao.chatting.group.sendmessage") {
        return sendMessage(data, ret);
    }
    if (api == "mtop.taobao.chatting.group.listforseller") {
        return listGroups();
    }
    return R"({"nick":)" + jsonString(m_nick) + R"(,"userNumId":"2200012345"})";
}

std::string FakeH5Gateway::sendMessage(const std::string& data, std::string& ret)
{
    const auto object = *FlatJson::parse(data);
    const auto field = [&](const char* key) -> const JsonValue* {
        const auto it = object.find(key);
        return it == object.end() ? nullptr : &it->second;
    };
    const JsonValue* groups = field("groupIds");
    const JsonValue* type = field("type");
    const JsonValue* text = field("text");
    if (groups == nullptr || !groups->isString || type == nullptr || text == nullptr || !text->isString) {
        ret = kBadData;
        return "{}";
    }
    Message message;
    message.kind = type->text;
    message.at = nowMs();
    if (type->text == "T") {
        // The text arrives URL-encoded once more inside the data.
        message.text = TextUtil::percentDecode(text->text);
        if (message.text.empty() || !TextUtil::isValidUtf8(message.text)) {
            ret = kBadData;
            return "{}";
        }
    } else if (type->text == "P") {
        const JsonValue* width = field("width");
        const JsonValue* height = field("height");
        if (width == nullptr || height == nullptr || width->isString || height->isString ||
            !allDigits(width->text) || !allDigits(height->text) || !text->text.starts_with("http")) {
            ret = kBadData;
            return "{}";
        }
        message.text = text->text;
        message.width = width->text;
        message.height = height->text;
    } else {
        ret = kBadData;
        return "{}";
    }
    std::lock_guard lock(m_mutex);
    const std::vector<std::string> ids = split(groups->text, ',');
    for (const std::string& id : ids) {
        if (std::none_of(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.id == id; })) {
            ret = kNotMember;
            return "{}";
        }
    }
    ++m_sendCalls;
    if (!m_restriction.empty() && m_sendCalls >= m_restrictedFrom) {
        ret = m_restriction;
        return "{}";
    }
    for (const std::string& id : ids) {
        message.groupId = id;
        m_messages.push_back(message);
    }
    return R"({"result":"true"})";
}

void FakeH5Gateway::restrictSends(std::string ret, std::size_t fromMessage)
{
    std::lock_guard lock(m_mutex);
    m_restriction = std::move(ret);
    m_restrictedFrom = fromMessage;
}

std::size_t FakeH5Gateway::sendCalls() const
{
    std::lock_guard lock(m_mutex);
    return m_sendCalls;
}

std::string FakeH5Gateway::listGroups() const
{
    std::lock_guard lock(m_mutex);
    std::string list;
    for (const Group& g : m_groups) {
        list += list.empty() ? "" : ",";
        list += R"({"canJoin":"true","groupId":)" + jsonString(g.id) + R"(,"title":)" + jsonString(g.title) +
                R"(,"memberCount":"86","virtualType":"0"})";
    }
    return R"({"result":[)" + list + "]}";
}

bool FakeH5Gateway::tokenValid(const std::string& token, const std::string& enc,
                               const std::string& session) const
{
    std::lock_guard lock(m_mutex);
    const auto it = m_tokens.find(token);
    return it != m_tokens.end() && it->second.expiry > nowMs() && it->second.enc == enc &&
           it->second.session == session;
}

std::string FakeH5Gateway::issueToken(httplib::Response& res, const std::string& session)
{
    const std::int64_t expiry = nowMs() + kTokenLifetimeMs;
    std::string token;
    std::string enc;
    {
        std::lock_guard lock(m_mutex);
        token =
            TextUtil::md5Hex("h5-token-" + std::to_string(m_issued.size()) + "-" + std::to_string(expiry));
        enc = TextUtil::md5Hex("enc" + token);
        m_tokens[token] = Token{expiry, session, enc};
        m_issued.push_back(token);
    }
    res.set_header("Set-Cookie", "_m_h5_tk=" + token + "_" + std::to_string(expiry) +
                                     ";Path=/;Max-Age=" + std::to_string(kTokenLifetimeMs / 1000));
    res.set_header("Set-Cookie",
                   "_m_h5_tk_enc=" + enc + ";Path=/;Max-Age=" + std::to_string(kTokenLifetimeMs / 1000));
    return token;
}

bool FakeH5Gateway::loggedIn(const httplib::Request& req) const
{
    const std::string session = cookieValue(req.get_header_value("Cookie"), "cookie2");
    std::lock_guard lock(m_mutex);
    return !session.empty() && session == m_sessionId;
}

void FakeH5Gateway::setTimeSource(TimeSource now)
{
    std::lock_guard lock(m_clockMutex);
    m_now = std::move(now);
}

std::int64_t FakeH5Gateway::nowMs() const
{
    {
        std::lock_guard lock(m_clockMutex);
        if (m_now) {
            return m_now();
        }
    }
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}
