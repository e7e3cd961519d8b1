#include "helpers/qqbridge/OneBotEvent.h"

#include "text/TextUtil.h"

#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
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

// The string form's escapes: text escapes "&", "[" and "]"; code parameters also ",".
std::string escapeText(std::string text)
{
    text = TextUtil::replaceAll(text, "&", "&amp;");
    text = TextUtil::replaceAll(text, "[", "&#91;");
    text = TextUtil::replaceAll(text, "]", "&#93;");
    return text;
}

std::string escapeParameter(std::string text)
{
    std::string escaped = escapeText(std::move(text));
    escaped = TextUtil::replaceAll(escaped, ",", "&#44;");
    return escaped;
}

std::string unescapeParameter(std::string text)
{
    text = TextUtil::replaceAll(text, "&#44;", ",");
    text = TextUtil::replaceAll(text, "&#91;", "[");
    text = TextUtil::replaceAll(text, "&#93;", "]");
    text = TextUtil::replaceAll(text, "&amp;", "&");
    return text;
}

bool isWebAddress(std::string_view text)
{
    return text.starts_with("http://") || text.starts_with("https://");
}

std::string pictureMarkup(const std::string& url)
{
    return "{img" + url + "img}";
}

// A picture's address: its url, else a file that is itself an address.
std::string pictureUrl(const std::string& url, const std::string& file)
{
    if (isWebAddress(url)) {
        return url;
    }
    return isWebAddress(file) ? file : std::string{};
}

// One CQ code of the string form ("[CQ:image,file=…,url=…]"); pictures become markup.
std::string convertCode(std::string_view code)
{
    const std::string_view inner = code.substr(4, code.size() - 5);
    const std::size_t comma = inner.find(',');
    if (inner.substr(0, comma) != "image" || comma == std::string_view::npos) {
        return std::string(code);
    }
    std::string url;
    std::string file;
    std::string_view rest = inner.substr(comma + 1);
    while (!rest.empty()) {
        const std::size_t end = rest.find(',');
        const std::string_view pair = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = pair.substr(0, equals);
        std::string value = unescapeParameter(std::string(pair.substr(equals + 1)));
        if (key == "url") {
            url = std::move(value);
        } else if (key == "file") {
            file = std::move(value);
        }
    }
    const std::string address = pictureUrl(url, file);
    return address.empty() ? std::string(code) : pictureMarkup(address);
}

std::string fromSegments(const json& segments)
{
    std::string content;
    if (!segments.is_array()) {
        return content;
    }
    for (const json& segment : segments) {
        const json* typeValue = member(segment, "type");
        if (typeValue == nullptr || !typeValue->is_string() ||
            typeValue->get_ref<const std::string&>().empty()) {
            continue;
        }
        const std::string& type = typeValue->get_ref<const std::string&>();
        const json* data = member(segment, "data");
        if (type == "text") {
            content += escapeText(data != nullptr ? memberText(*data, "text") : std::string{});
            continue;
        }
        if (type == "image" && data != nullptr) {
            if (const std::string address = pictureUrl(memberText(*data, "url"), memberText(*data, "file"));
                !address.empty()) {
                content += pictureMarkup(address);
                continue;
            }
        }
        std::string code = "[CQ:" + type;
        if (data != nullptr && data->is_object()) {
            for (const auto& [key, value] : data->items()) {
                code += "," + key + "=" + escapeParameter(textOf(value));
            }
        }
        content += code + "]";
    }
    return content;
}

} // namespace

std::string fromCqString(std::string_view message)
{
    std::string content;
    std::size_t from = 0;
    while (true) {
        const std::size_t start = message.find("[CQ:", from);
        const std::size_t end = start == std::string_view::npos ? start : message.find(']', start);
        if (end == std::string_view::npos) {
            content.append(message.substr(from));
            return content;
        }
        content.append(message.substr(from, start - from));
        content += convertCode(message.substr(start, end + 1 - start));
        from = end + 1;
    }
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
