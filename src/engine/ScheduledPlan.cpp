#include "engine/ScheduledPlan.h"

#include "settings/Settings.h"

namespace {

std::string cell(const ListFile::Row& row, std::size_t column)
{
    return column < row.size() ? row[column] : std::string{};
}

std::string_view description(std::string_view kind)
{
    if (kind == ScheduledPlan::kStart)
        return "（不算秒，只算时分）的时候才会开始发送！";
    if (kind == ScheduledPlan::kStop)
        return "（不算秒，只算时分）的时候才会停止发送！";
    if (kind == ScheduledPlan::kShutDown)
        return "（不算秒，只算时分）的时候才会关闭电脑！";
    return {};
}

bool samePlan(const ListFile::Row& a, const ListFile::Row& b)
{
    for (std::size_t column = 0; column < ScheduledPlan::kColumns; ++column) {
        if (cell(a, column) != cell(b, column))
            return false;
    }
    return true;
}

} // namespace

std::string ScheduledPlan::column(const ListFile::Row& plan, Column which)
{
    return cell(plan, which);
}

ListFile::Row ScheduledPlan::row(std::string_view time, std::string_view kind, std::string_view message)
{
    std::string content =
        kind == kMessage ? std::string(message) : std::string(time) + std::string(description(kind));
    return {std::string(time), std::string(kind), std::move(content), std::string(kNeverRun)};
}

void ScheduledPlan::add(SettingsStore& settings, std::string_view time, std::string_view kind,
                        std::string_view message)
{
    ListFile::Row plan = row(time, kind, message);
    settings.update([&](Settings& s) { s.超级列表框_定时.push_back(plan); });
}

bool ScheduledPlan::remove(SettingsStore& settings, std::size_t index)
{
    bool removed = false;
    settings.update([&](Settings& s) {
        if (index < s.超级列表框_定时.size()) {
            s.超级列表框_定时.erase(s.超级列表框_定时.begin() + static_cast<std::ptrdiff_t>(index));
            removed = true;
        }
    });
    return removed;
}

bool ScheduledPlan::stamp(SettingsStore& settings, std::size_t index, const ListFile::Row& seen,
                          const std::string& date)
{
    bool stamped = false;
    settings.update([&](Settings& s) {
        if (index < s.超级列表框_定时.size() && samePlan(s.超级列表框_定时[index], seen)) {
            ListFile::Row& plan = s.超级列表框_定时[index];
            plan.resize(std::max(plan.size(), kColumns));
            plan[LastRun] = date;
            stamped = true;
        }
    });
    return stamped;
}

std::string ScheduledPlan::dateText(const LocalDateTime& t)
{
    return std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day);
}

std::optional<std::pair<int, int>> ScheduledPlan::timeOf(std::string_view text)
{
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return std::pair{Settings::toNumber(text.substr(0, colon)), Settings::toNumber(text.substr(colon + 1))};
}

bool ScheduledPlan::isDue(const ListFile::Row& plan, const LocalDateTime& now)
{
    if (cell(plan, LastRun) == dateText(now))
        return false;
    const std::optional<std::pair<int, int>> time = timeOf(cell(plan, Time));
    return time && time->first == now.hour && time->second == now.minute;
}
