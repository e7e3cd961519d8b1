#include "log/ServiceStatus.h"

#include "text/TextUtil.h"

#include <charconv>

namespace {

constexpr std::string_view kMagic = "xuediao-status 1\n";
constexpr std::string_view kEnd = "end ";
constexpr std::size_t kDigestSize = 32;

// One field of one line: no line breaks, no tabs (they part a channel's fields).
std::string field(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        out += text[i] == '\r' || text[i] == '\n' || text[i] == '\t' ? ' ' : text[i];
    }
    return out;
}

template <typename Number> bool number(std::string_view text, Number& value)
{
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    for (;;) {
        const std::size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

bool flag(std::string_view text, bool& value)
{
    if (text != "1" && text != "0")
        return false;
    value = text == "1";
    return true;
}

bool readLine(ServiceStatus& status, std::string_view key, std::string_view value)
{
    if (key == "pid")
        return number(value, status.pid) && status.pid > 0;
    if (key == "started")
        status.started = value;
    else if (key == "updated")
        status.updated = value;
    else if (key == "sending")
        return flag(value, status.sending);
    else if (key == "plans")
        return flag(value, status.plansOn);
    else if (key == "pool")
        return number(value, status.poolRows);
    else if (key == "waiting")
        return number(value, status.waiting);
    else if (key == "sent")
        return number(value, status.sent);
    else if (key == "channel") {
        const std::vector<std::string_view> parts = split(value, '\t');
        if (parts.size() != 4)
            return false;
        status.channels.push_back(
            {std::string(parts[0]), std::string(parts[1]), std::string(parts[2]), std::string(parts[3])});
    } else if (key == "line")
        status.lastLines.emplace_back(value);
    // Keys of a newer writer are passed over.
    return true;
}

} // namespace

std::string ServiceStatus::encode() const
{
    std::string text(kMagic);
    const auto line = [&text](std::string_view key, std::string_view value) {
        text.append(key).append(" ").append(value).append("\n");
    };
    line("pid", std::to_string(pid));
    line("started", field(started));
    line("updated", field(updated));
    line("sending", sending ? "1" : "0");
    line("plans", plansOn ? "1" : "0");
    line("pool", std::to_string(poolRows));
    line("waiting", std::to_string(waiting));
    line("sent", std::to_string(sent));
    for (const Channel& channel : channels) {
        line("channel", field(channel.name) + "\t" + field(channel.state) + "\t" + field(channel.reason) +
                            "\t" + field(channel.pausedUntil));
    }
    for (const std::string& logLine : lastLines)
        line("line", field(logLine));
    const std::string digest = TextUtil::md5Hex(text);
    text.append(kEnd).append(digest).append("\n");
    return text;
}

std::optional<ServiceStatus> ServiceStatus::parse(std::string_view text)
{
    if (!text.starts_with(kMagic) || !text.ends_with('\n'))
        return std::nullopt;
    const std::size_t endAt = text.rfind(kEnd);
    if (endAt == std::string_view::npos || (endAt > 0 && text[endAt - 1] != '\n') ||
        text.size() != endAt + kEnd.size() + kDigestSize + 1)
        return std::nullopt;
    const std::string_view body = text.substr(0, endAt);
    if (text.substr(endAt + kEnd.size(), kDigestSize) != TextUtil::md5Hex(body))
        return std::nullopt;
    ServiceStatus status;
    std::string_view rest = body.substr(kMagic.size());
    bool sawPid = false;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest.remove_prefix(newline + 1);
        const std::size_t space = line.find(' ');
        if (space == std::string_view::npos)
            return std::nullopt;
        const std::string_view key = line.substr(0, space);
        if (!readLine(status, key, line.substr(space + 1)))
            return std::nullopt;
        sawPid = sawPid || key == "pid";
    }
    if (!sawPid)
        return std::nullopt;
    return status;
}

std::string ServiceStatus::counts() const
{
    return "发送池：" + std::to_string(poolRows) + " 条，未发：" + std::to_string(waiting) + " 条，已发：" +
           std::to_string(sent) + " 条";
}

std::string ServiceStatus::describe() const
{
    std::string text = "雪貂服务正在运行：pid " + std::to_string(pid) + "，启动于 " + started +
                       "，状态写于 " + updated + "\n";
    text += std::string("发送：") + (sending ? "发送中" : "未在发送") + "；定时计划：" +
            (plansOn ? "已开启" : "未开启") + "\n";
    text += counts() + "\n";
    for (const Channel& channel : channels) {
        text += channel.name + "：" + channel.state;
        if (!channel.pausedUntil.empty())
            text += "至 " + channel.pausedUntil;
        if (!channel.reason.empty())
            text += "（" + channel.reason + "）";
        text += "\n";
    }
    if (!lastLines.empty()) {
        text += "最近的日志：\n";
        for (const std::string& line : lastLines)
            text += "  " + line + "\n";
    }
    return text;
}
