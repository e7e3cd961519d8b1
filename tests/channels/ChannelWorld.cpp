#include "ChannelWorld.h"

#include "TinyPicture.h"

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

std::string MarkingFilters::addLineEmoji(const std::string& text)
{
    calls.push_back("emoji");
    std::string marked = "[微笑]";
    return marked.append(text);
}

// Cuts the line holding the first ￥ together with its line break: "a\r\n￥x￥\r\nb" becomes
// "a\r\nb". If that line is the last, the break before it stays, leaving "a\r\n".
std::string MarkingFilters::stripTokenLines(const std::string& text)
{
    calls.push_back("strip");
    const std::size_t token = text.find("￥");
    if (token == std::string::npos)
        return text;
    const std::size_t lineStart = text.rfind('\n', token);
    const std::size_t lineEnd = text.find("\r\n", token);
    const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
    return text.substr(0, from) + (lineEnd == std::string::npos ? "" : text.substr(lineEnd + 2));
}

std::string MarkingFilters::frameToken(const std::string& text)
{
    calls.push_back("frameToken");
    std::string framed = "🔑";
    return framed.append(text);
}

ChannelWorld::ChannelWorld()
    : qq(sim.desktop, sim.clipboard, sim.shell, sim.processes, sim.dialog, log,
         QqChannelConfig{kShortcutFolder, "*.desktop", {}}),
      weChat(sim.desktop, sim.clipboard, sim.dialog, log, filters, [this] { return weChatOptions; }),
      m_pictures(fs::temp_directory_path() / ("xd-channels-" + std::to_string(::getpid())))
{
    fs::create_directories(m_pictures);
    waiter = sim.runtime.createWaiter(m_stop.get_token());
    sim.runtime.time().setWaitHook([this](const SimWait& wait) {
        // The input count places this wait among the inputs: a count of 2 puts it after the
        // second.
        m_waits.push_back({sim.desktop.inputs().size(), wait.ms});
        if (++m_waitCount == m_stopAt)
            m_stop.request_stop();
    });
}

std::string ChannelWorld::picture(const std::string& name)
{
    const fs::path path = m_pictures / name;
    std::ofstream(path, std::ios::binary) << tinyPng();
    return path.string();
}

namespace {

std::string describe(const SimInput& input)
{
    std::string point = "(";
    point.append(std::to_string(input.point.x)).append(",").append(std::to_string(input.point.y)).append(")");
    if (input.action == "backgroundClick")
        return "bg " + point;
    if (input.action == "foregroundClick")
        return "fg " + point;
    if (input.action == "moveCursor")
        return "cursor";
    if (input.action == "pressKeys")
        return "keys " + input.detail;
    if (input.action == "backgroundKeys")
        return "bgkeys " + input.detail;
    if (input.action == "move")
        return "move " + point;
    return input.action;
}

} // namespace

// Covers what happened since the previous call, then marks it as seen; a second call with nothing
// new returns an empty list.
std::vector<std::string> ChannelWorld::trace()
{
    const std::vector<SimInput> inputs = sim.desktop.inputs();
    std::vector<std::string> events;
    std::size_t next = m_inputsSeen;
    for (const Wait& wait : m_waits) {
        for (; next < wait.inputsBefore; ++next)
            events.push_back(describe(inputs[next]));
        events.push_back("wait " + std::to_string(wait.ms));
    }
    for (; next < inputs.size(); ++next)
        events.push_back(describe(inputs[next]));
    m_waits.clear();
    m_inputsSeen = inputs.size();

    // Equal neighbours become one entry with a count: three waits of 50 in a row give "wait 50
    // x3".
    std::vector<std::string> collapsed;
    std::size_t run = 0;
    for (std::size_t i = 0; i < events.size(); ++i) {
        ++run;
        if (i + 1 < events.size() && events[i + 1] == events[i])
            continue;
        collapsed.push_back(run == 1 ? events[i] : events[i] + " x" + std::to_string(run));
        run = 0;
    }
    return collapsed;
}

std::unique_ptr<QqGroupChannel> ChannelWorld::qqWith(const DesktopProfile& desktop)
{
    return std::make_unique<QqGroupChannel>(sim.desktop, sim.clipboard, sim.shell, sim.processes, sim.dialog,
                                            log, QqChannelConfig{kShortcutFolder, "*.desktop", desktop});
}

std::unique_ptr<WeChatGroupChannel> ChannelWorld::weChatWith(const DesktopProfile& desktop)
{
    // The options callback refers to this object, which must therefore outlive the channel.
    return std::make_unique<WeChatGroupChannel>(
        sim.desktop, sim.clipboard, sim.dialog, log, filters, [this] { return weChatOptions; },
        WeChatChannelConfig{desktop});
}

// Counts from now: after 5 waits, n = 2 requests the stop at the 7th. With n = 0 the count is
// already past, so no stop comes. The fresh stop source is needed because a stop can't be taken
// back; waiters made earlier keep the old one.
std::unique_ptr<Waiter> ChannelWorld::stoppingWaiter(std::size_t n)
{
    m_stop = std::stop_source();
    m_stopAt = m_waitCount + n;
    return sim.runtime.createWaiter(m_stop.get_token());
}

std::vector<std::string> ChannelWorld::logTexts() const
{
    std::vector<std::string> texts;
    for (const LogRow& row : log.rows())
        texts.push_back(row.text);
    return texts;
}
