#include "helpers/qqbridge/OneBotEvent.h"

#include "text/TextUtil.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <ctime>
#include <functional>
#include <map>
#include <utility>

using nlohmann::json;

namespace OneBotEvent {

namespace {

// The markers of the program's protocol, and what stands for them inside a message.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kDefused = {{
    {"消息内容=", "消息内容＝"},
    {"发送时间[", "发送时间［"},
    {"已经成功连接到服务器！", "已经成功连接到服务器!"},
    {"群列表diao", "群列表ｄｉａｏ"},
}};
constexpr std::string_view kGroupSeparator = "=-=-=-=";

std::string defused(std::string text)
{
    for (const auto& [marker, standIn] : kDefused) {
        text = TextUtil::replaceAll(text, marker, standIn);
    }
    return text;
}

json parse(std::string_view text)
{
    return json::parse(text.begin(), text.end(), nullptr, false);
}

// A number or a text of digits, as implementations send ids either way.
std::string idText(const json& value)
{
    if (value.is_number_unsigned()) {
        return std::to_string(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        const std::int64_t n = value.get<std::int64_t>();
        return n > 0 ? std::to_string(n) : std::string{};
    }
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        if (!text.empty() && text.size() <= 20 && text.find_first_not_of("0123456789") == std::string::npos) {
            return text;
        }
    }
    return {};
}

std::string textOf(const json& value)
{
    if (value.is_string()) {
        return value.get<std::string>();
    }
    if (value.is_number() || value.is_boolean()) {
        return value.dump();
    }
    return {};
}

const json* member(const json& object, const char* name)
{
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string memberText(const json& object, const char* name)
{
    const json* value = member(object, name);
    return value != nullptr ? textOf(*value) : std::string{};
}

// The string form's escapes, undone in one pass so that an escape the member typed stays as
// typed: "&amp;#91;" is "&#91;", never "[".
std::string unescape(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, char>, 4> kEscapes = {{
        {"&amp;", '&'},
        {"&#91;", '['},
        {"&#93;", ']'},
        {"&#44;", ','},
    }};
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        bool decoded = false;
        if (text[at] == '&') {
            for (const auto& [escape, character] : kEscapes) {
                if (text.substr(at).starts_with(escape)) {
                    out += character;
                    at += escape.size();
                    decoded = true;
                    break;
                }
            }
        }
        if (!decoded) {
            out += text[at++];
        }
    }
    return out;
}

// Text in the record: escaped as the string form escapes it, and "{" too, so that nothing a
// member types can pass for the record's picture markup.
std::string recordText(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '[':
            out += "&#91;";
            break;
        case ']':
            out += "&#93;";
            break;
        case '{':
            out += "&#123;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isWebAddress(std::string_view text)
{
    return text.starts_with("http://") || text.starts_with("https://");
}

// A picture's address: its url, else a file that is itself an address. One that would break out
// of the markup or the line is no picture.
std::string pictureUrl(const std::string& url, const std::string& file)
{
    const std::string& address = isWebAddress(url) ? url : file;
    if (!isWebAddress(address) || address.find_first_of(" \t\r\n{}") != std::string::npos) {
        return {};
    }
    return address;
}

// One segment in the record's form: text escaped, a picture with an address as its markup.
// Everything else is left out: faces, mentions and replies carry nothing for the pool, and cards
// and stickers (json, xml, mface, forward…) would leave their data, links among it, in the text.
std::string recordSegment(std::string_view type, const std::function<std::string(const char*)>& data)
{
    if (type == "text") {
        return recordText(data("text"));
    }
    if (type == "image") {
        if (const std::string address = pictureUrl(data("url"), data("file")); !address.empty()) {
            return "{img" + address + "img}";
        }
    }
    return {};
}

bool isCodeName(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '-' || c == '.';
    });
}

// The parameters of a CQ code ("file=a.image,url=…"), unescaped; nullopt when it is not one.
std::optional<std::map<std::string, std::string, std::less<>>> codeParameters(std::string_view text)
{
    std::map<std::string, std::string, std::less<>> parameters;
    while (!text.empty()) {
        const std::size_t end = text.find(',');
        const std::string_view pair = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || !isCodeName(pair.substr(0, equals)) ||
            pair.find('[') != std::string_view::npos) {
            return std::nullopt;
        }
        parameters.emplace(std::string(pair.substr(0, equals)), unescape(pair.substr(equals + 1)));
    }
    return parameters;
}

std::string fromSegments(const json& segments)
{
    std::string content;
    if (!segments.is_array()) {
        return content;
    }
    for (const json& segment : segments) {
        const json* typeValue = member(segment, "type");
        if (typeValue == nullptr || !typeValue->is_string()) {
            continue;
        }
        const json* data = member(segment, "data");
        content += recordSegment(typeValue->get_ref<const std::string&>(), [data](const char* name) {
            return data != nullptr ? memberText(*data, name) : std::string{};
        });
    }
    return content;
}

} // namespace

std::string fromCqString(std::string_view message)
{
    std::string content;
    const auto text = [&content](std::string_view piece) { content += recordText(unescape(piece)); };
    std::size_t from = 0;
    while (from < message.size()) {
        const std::size_t start = message.find("[CQ:", from);
        const std::size_t end = start == std::string_view::npos ? start : message.find(']', start);
        if (end == std::string_view::npos) {
            break;
        }
        // "[CQ:type,key=value,…]"; anything else in brackets the bot failed to escape is text.
        const std::string_view inner = message.substr(start + 4, end - start - 4);
        const std::size_t comma = inner.find(',');
        const std::string_view type = inner.substr(0, comma);
        const auto parameters =
            codeParameters(comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1));
        if (!isCodeName(type) || !parameters) {
            text(message.substr(from, start + 4 - from));
            from = start + 4;
            continue;
        }
        text(message.substr(from, start - from));
        content += recordSegment(type, [&parameters](const char* name) {
            const auto it = parameters->find(name);
            return it != parameters->end() ? it->second : std::string{};
        });
        from = end + 1;
    }
    text(message.substr(std::min(from, message.size())));
    return content;
}

std::string fromSegmentsJson(std::string_view segmentsJson)
{
    return fromSegments(parse(segmentsJson));
}

std::optional<GroupMessage> groupMessage(std::string_view body)
{
    const json event = parse(body);
    if (memberText(event, "post_type") != "message" || memberText(event, "message_type") != "group") {
        return std::nullopt;
    }
    GroupMessage message;
    const json* group = member(event, "group_id");
    const json* sender = member(event, "user_id");
    message.group = group != nullptr ? idText(*group) : std::string{};
    message.sender = sender != nullptr ? idText(*sender) : std::string{};
    if (message.group.empty() || message.sender.empty()) {
        return std::nullopt;
    }
    // Ids are numbers (negative ones too, from bots that hash them) or texts.
    if (const json* id = member(event, "message_id");
        id != nullptr && (id->is_number_integer() || id->is_string())) {
        message.messageId = textOf(*id).substr(0, 64);
    }
    if (const json* time = member(event, "time"); time != nullptr && time->is_number_integer()) {
        message.time = time->get<std::int64_t>();
    }
    const json* body_ = member(event, "message");
    if (body_ != nullptr && body_->is_string()) {
        message.content = fromCqString(body_->get_ref<const std::string&>());
    } else if (body_ != nullptr && body_->is_array()) {
        message.content = fromSegments(*body_);
    } else {
        message.content = fromCqString(memberText(event, "raw_message"));
    }
    return message;
}

namespace {

// The data of an API answer, or nullptr with error set.
const json* answerData(const json& answer, std::string& error)
{
    if (!answer.is_object()) {
        error = "QQ机器人的回答不是 JSON";
        return nullptr;
    }
    const std::string status = memberText(answer, "status");
    const json* retcode = member(answer, "retcode");
    if (status == "failed" || (retcode != nullptr && retcode->is_number() && retcode->get<double>() != 0)) {
        error = "QQ机器人回答失败（retcode " + (retcode != nullptr ? textOf(*retcode) : std::string("?")) +
                "）" + memberText(answer, "wording") + memberText(answer, "message");
        return nullptr;
    }
    const json* data = member(answer, "data");
    if (data == nullptr) {
        error = "QQ机器人的回答没有 data";
    }
    return data;
}

} // namespace

std::optional<std::vector<Group>> groupList(std::string_view answerText, std::string& error)
{
    const json answer = parse(answerText);
    const json* data = answerData(answer, error);
    if (data == nullptr) {
        return std::nullopt;
    }
    if (!data->is_array()) {
        error = "get_group_list 的 data 不是数组";
        return std::nullopt;
    }
    std::vector<Group> groups;
    for (const json& entry : *data) {
        const json* id = member(entry, "group_id");
        Group group{id != nullptr ? idText(*id) : std::string{}, memberText(entry, "group_name")};
        if (!group.id.empty()) {
            groups.push_back(std::move(group));
        }
    }
    return groups;
}

std::optional<std::string> loginInfo(std::string_view answerText, std::string& error)
{
    const json answer = parse(answerText);
    const json* data = answerData(answer, error);
    if (data == nullptr) {
        return std::nullopt;
    }
    const json* id = member(*data, "user_id");
    return memberText(*data, "nickname") + "（" + (id != nullptr ? idText(*id) : std::string{}) + "）";
}

std::string record(const GroupMessage& message, std::string_view localTime)
{
    return "发送时间[" + std::string(localTime) + "]\r\n来源群号[" + message.group + "]\r\n来源QQ号[" +
           message.sender + "]\r\n消息内容=" + defused(message.content);
}

std::string groupListReply(const std::vector<Group>& groups)
{
    std::string reply = "群列表diao";
    for (const Group& group : groups) {
        std::string name = group.name.empty() ? group.id : group.name;
        name = TextUtil::replaceAll(name, "\r", " ");
        name = TextUtil::replaceAll(name, "\n", " ");
        name = TextUtil::replaceAll(name, kGroupSeparator, "= - = - = - =");
        reply += group.id + std::string(kGroupSeparator) + defused(std::move(name)) + "\r\n";
    }
    return reply + "群列表diao";
}

std::string localTime(std::int64_t unixSeconds)
{
    const std::time_t seconds = static_cast<std::time_t>(unixSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) {
        return {};
    }
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

} // namespace OneBotEvent
