#include "log/StatusLine.h"

#include <cstdio>

namespace {

struct LabelInfo {
    std::string_view name;
    std::string_view initialText;
    std::optional<Rgb> initialColour;
};

// Left to right, as the labels stand on the window.
constexpr std::array<LabelInfo, StatusLine::kLabelCount> kLabels{{
    {"标签_已运行", "已运行：00:00:00", std::nullopt},
    {"标签_联盟", "联盟账号：未登录", std::nullopt},
    {"标签_发送池", "发送池：0 条", std::nullopt},
    {"标签_已发", "已发：0 条", std::nullopt},
    {"标签_酷Q", "酷Q状态：未连接", StatusLine::kDisconnectedColour},
    {"标签_暂停", "", StatusLine::kDisconnectedColour},
}};

std::size_t indexOf(StatusLine::Label label)
{
    return static_cast<std::size_t>(label);
}

} // namespace

StatusLine::StatusLine()
{
    for (std::size_t i = 0; i < kLabelCount; ++i) {
        m_labels[i] = {std::string(kLabels[i].initialText), kLabels[i].initialColour};
    }
}

std::string_view StatusLine::controlName(Label label)
{
    return kLabels[indexOf(label)].name;
}

StatusLabel StatusLine::label(Label label) const
{
    std::lock_guard lock(m_mutex);
    return m_labels[indexOf(label)];
}

void StatusLine::setText(Label label, std::string text)
{
    std::lock_guard lock(m_mutex);
    StatusLabel& slot = m_labels[indexOf(label)];
    slot.text = std::move(text);
    notify(label);
}

void StatusLine::setText(Label label, std::string text, std::optional<Rgb> colour)
{
    std::lock_guard lock(m_mutex);
    StatusLabel& slot = m_labels[indexOf(label)];
    slot.text = std::move(text);
    slot.colour = colour;
    notify(label);
}

void StatusLine::setRunningTime(std::int64_t hours, int minutes, int seconds)
{
    // Only the last two digits of each field are shown, so the hours wrap at 100.
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", static_cast<int>(hours % 100), minutes % 100,
                  seconds % 100);
    setText(Label::Running, "已运行：" + std::string(buf));
}

void StatusLine::setPoolCount(std::size_t rows)
{
    setText(Label::Pool, "发送池：" + std::to_string(rows) + " 条");
}

void StatusLine::setSentCount(std::int64_t sent)
{
    setText(Label::Sent, "已发：" + std::to_string(sent) + " 条");
}

void StatusLine::setCoolqConnected(bool connected)
{
    setText(Label::CoolQ, connected ? "酷Q状态：已连接" : "酷Q状态：未连接",
            connected ? kConnectedColour : kDisconnectedColour);
}

void StatusLine::notify(Label label) const
{
    for (const auto& observer : m_observers) {
        observer(label, m_labels[indexOf(label)]);
    }
}

void StatusLine::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
}
