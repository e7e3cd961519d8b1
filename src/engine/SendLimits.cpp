#include "engine/SendLimits.h"

#include <charconv>
#include <cstdio>

namespace {

// A whole number from min upwards, digits only (blanks around them allowed).
std::optional<int> wholeNumber(std::string_view text, int min)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < min)
        return std::nullopt;
    return value;
}

struct NumberField {
    std::string_view label;
    std::string Settings::*member;
    int SendLimits::*field;
    int min;
    int max;
};

constexpr NumberField kNumbers[] = {
    {"单群每日上限", &Settings::编辑框_单群每日上限, &SendLimits::groupCap, 0, 100000},
    {"单号每日上限", &Settings::编辑框_单号每日上限, &SendLimits::channelCap, 0, 100000},
    {"同群同商品小时", &Settings::编辑框_同群同商品小时, &SendLimits::sameProductHours, 0, 24 * 365},
    {"风控冷却小时", &Settings::编辑框_风控冷却小时, &SendLimits::coolDownHours, 1, 24 * 365},
    {"连续失败次数", &Settings::编辑框_连续失败次数, &SendLimits::failuresInRow, 1, 1000},
};

} // namespace

SendLimits SendLimits::from(const Settings& settings, std::vector<std::string>* problems)
{
    SendLimits limits;
    const auto complain = [&](std::string_view label, const std::string& text, const std::string& used) {
        if (problems)
            problems->push_back("【" + std::string(label) + "】“" + text + "”无法识别，按 " + used + " 处理");
    };
    for (const NumberField& number : kNumbers) {
        const std::string& text = settings.*number.member;
        const std::optional<int> value = wholeNumber(text, number.min);
        if (value && *value <= number.max)
            limits.*number.field = *value;
        else
            complain(number.label, text, std::to_string(limits.*number.field));
    }
    limits.quiet = settings.选择框_免打扰;
    const std::optional<int> start = minuteOfDay(settings.编辑框_免打扰开始);
    const std::optional<int> end = minuteOfDay(settings.编辑框_免打扰结束);
    if (start)
        limits.quietStart = *start;
    else if (limits.quiet)
        complain("免打扰开始", settings.编辑框_免打扰开始, clockText(limits.quietStart));
    if (end)
        limits.quietEnd = *end;
    else if (limits.quiet)
        complain("免打扰结束", settings.编辑框_免打扰结束, clockText(limits.quietEnd));
    return limits;
}

std::optional<int> SendLimits::minuteOfDay(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ')
        text.remove_suffix(1);
    std::size_t colon = text.find(':');
    if (colon == std::string_view::npos)
        colon = text.find("：");
    if (colon == std::string_view::npos)
        return std::nullopt;
    const std::size_t minutesAt = text.find_first_not_of(":：", colon);
    const std::optional<int> hours = wholeNumber(text.substr(0, colon), 0);
    const std::optional<int> minutes =
        minutesAt == std::string_view::npos ? std::nullopt : wholeNumber(text.substr(minutesAt), 0);
    if (!hours || !minutes || *hours > 23 || *minutes > 59 || text.size() - minutesAt != 2)
        return std::nullopt;
    return *hours * 60 + *minutes;
}

std::string SendLimits::clockText(int minuteOfDay)
{
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", (minuteOfDay / 60) % 24, minuteOfDay % 60);
    return text;
}

bool SendLimits::quietAt(int minute) const
{
    if (!quiet || quietStart == quietEnd)
        return false;
    if (quietStart < quietEnd)
        return minute >= quietStart && minute < quietEnd;
    return minute >= quietStart || minute < quietEnd;
}

int SendLimits::minutesLeftInQuiet(int minute) const
{
    if (!quietAt(minute))
        return 0;
    return (quietEnd - minute + kMinutesPerDay) % kMinutesPerDay;
}
