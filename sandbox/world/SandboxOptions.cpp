#include "world/SandboxOptions.h"

#include <algorithm>
#include <charconv>

namespace {

std::optional<long> positive(const std::string& text)
{
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value <= 0) {
        return std::nullopt;
    }
    return value;
}

std::string trimmed(const std::string& text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "A,B" as names; nullopt when one of them is empty.
std::optional<std::vector<std::string>> groupNames(const std::string& list)
{
    std::vector<std::string> names;
    std::size_t from = 0;
    while (true) {
        const std::size_t comma = list.find(',', from);
        std::string name = trimmed(list.substr(from, comma == std::string::npos ? comma : comma - from));
        if (name.empty()) {
            return std::nullopt;
        }
        names.push_back(std::move(name));
        if (comma == std::string::npos) {
            return names;
        }
        from = comma + 1;
    }
}

// "HH:MM" as minutes after midnight.
std::optional<int> clockTime(const std::string& text)
{
    if (text.size() != 5 || text[2] != ':') {
        return std::nullopt;
    }
    int hour = 0;
    int minute = 0;
    const auto [hourEnd, hourError] = std::from_chars(text.data(), text.data() + 2, hour);
    const auto [minuteEnd, minuteError] = std::from_chars(text.data() + 3, text.data() + 5, minute);
    if (hourError != std::errc() || hourEnd != text.data() + 2 || minuteError != std::errc() ||
        minuteEnd != text.data() + 5 || hour > 23 || minute > 59) {
        return std::nullopt;
    }
    return hour * 60 + minute;
}

const ServiceConfig::Role* desktopRole(const std::string& key)
{
    for (const ServiceConfig::Role& role : ServiceConfig::roles()) {
        if (role.section == "desktop" && role.key == key) {
            return &role;
        }
    }
    return nullptr;
}

constexpr const char* kValued[] = {"--deals",           "--root",           "--timeout",   "--desktop",
                                   "--qq-class",        "--wechat-class",   "--qq-groups", "--wechat-groups",
                                   "--desktop-setting", "--conversion",     "--day",       "--speed",
                                   "--qq-via",          "--bot-restrictive"};

// Applies one option with a value; an error text, or "" when it was good.
std::string apply(SandboxOptions& options, const std::string& option, const std::string& value,
                  bool& qqViaGiven)
{
    if (option == "--root") {
        options.root = value;
    } else if (option == "--conversion") {
        if (value != "documented" && value != "current") {
            return "--conversion takes documented or current, not " + value;
        }
        options.currentConversion = value == "current";
    } else if (option == "--bot-restrictive") {
        options.botRestrictiveGiven = true;
        if (value == "off") {
            options.botRestrictive.reset();
            return {};
        }
        const std::size_t dash = value.find('-');
        const std::optional<int> from = clockTime(value.substr(0, dash));
        const std::optional<int> to =
            dash == std::string::npos ? std::nullopt : clockTime(value.substr(dash + 1));
        if (!from || !to || *from == *to) {
            return "--bot-restrictive takes HH:MM-HH:MM (two different times) or off, not " + value;
        }
        options.botRestrictive = SandboxOptions::DayRange{*from, *to};
    } else if (option == "--desktop") {
        if (value != "sim" && value != "x11") {
            return "--desktop takes sim or x11, not " + value;
        }
        options.desktop = value == "x11" ? SandboxOptions::Desktop::X11 : SandboxOptions::Desktop::Simulated;
    } else if (option == "--qq-via") {
        if (value != "bot" && value != "windows") {
            return "--qq-via takes bot or windows, not " + value;
        }
        options.qqVia = value == "bot" ? SandboxOptions::QqVia::Bot : SandboxOptions::QqVia::Windows;
        qqViaGiven = true;
    } else if (option == "--qq-class") {
        options.desktopSettings.emplace_back("qq_chat_class", value);
    } else if (option == "--wechat-class") {
        options.desktopSettings.emplace_back("wechat_main_class", value);
        options.desktopSettings.emplace_back("wechat_chat_class", value);
    } else if (option == "--qq-groups" || option == "--wechat-groups") {
        std::optional<std::vector<std::string>> names = groupNames(value);
        if (!names) {
            return option + " takes group names separated by commas, none of them empty";
        }
        (option == "--qq-groups" ? options.qqGroups : options.weChatGroups) = std::move(*names);
    } else if (option == "--desktop-setting") {
        const std::size_t equals = value.find('=');
        const std::string key = value.substr(0, equals);
        if (equals == std::string::npos || desktopRole(key) == nullptr) {
            return "--desktop-setting takes KEY=VALUE with a key of [desktop], not " + value;
        }
        options.desktopSettings.emplace_back(key, value.substr(equals + 1));
    } else {
        const std::optional<long> number = positive(value);
        if (!number) {
            return option + " needs a positive whole number, not " + value;
        }
        if (option == "--deals") {
            options.deals = static_cast<std::size_t>(*number);
        } else if (option == "--day") {
            if (*number < SandboxOptions::kMinDayHours || *number > SandboxOptions::kMaxDayHours) {
                return "--day takes " + std::to_string(SandboxOptions::kMinDayHours) + " to " +
                       std::to_string(SandboxOptions::kMaxDayHours) + " hours, not " + value;
            }
            options.dayHours = static_cast<int>(*number);
        } else if (option == "--speed") {
            if (*number > SandboxOptions::kMaxSpeed) {
                return "--speed takes 1 to " + std::to_string(SandboxOptions::kMaxSpeed) + ", not " + value;
            }
            options.speed = static_cast<int>(*number);
        } else {
            options.timeoutGiven = true;
            options.timeoutSeconds =
                static_cast<int>(std::min<long>(*number, SandboxOptions::kMaxTimeoutSeconds));
        }
    }
    return {};
}

} // namespace

const char* SandboxOptions::usage()
{
    return "usage: xuediao-sandbox [--headless] [--deals N] [--root DIR] [--timeout SECONDS]\n"
           "                       [--conversion documented|current] [--qq-via bot|windows] [--help]\n"
           "       xuediao-sandbox --day HOURS [--speed N] [--bot-restrictive HH:MM-HH:MM|off] [--headless]\n"
           "                       [--root DIR] [--timeout SECONDS] [--qq-via bot|windows]\n"
           "       xuediao-sandbox --desktop x11 [--qq-via windows|bot] [--qq-class CLASS] [--qq-groups "
           "\"A,B\"]\n"
           "                       [--wechat-class CLASS] [--wechat-groups \"D,E\"]\n"
           "                       [--desktop-setting KEY=VALUE]... [--headless] [--deals N] [--root DIR]\n"
           "                       [--timeout SECONDS]";
}

std::optional<SandboxOptions> SandboxOptions::parse(const std::vector<std::string>& args, std::string& error)
{
    SandboxOptions options;
    bool qqViaGiven = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
            continue;
        }
        if (arg == "--headless") {
            options.headless = true;
            continue;
        }
        if (std::find(std::begin(kValued), std::end(kValued), arg) == std::end(kValued)) {
            error = "unknown option " + arg;
            return std::nullopt;
        }
        if (i + 1 >= args.size()) {
            error = arg + " needs a value";
            return std::nullopt;
        }
        error = apply(options, arg, args[++i], qqViaGiven);
        if (!error.empty()) {
            return std::nullopt;
        }
    }
    const bool real = options.desktop == Desktop::X11;
    if (real && !qqViaGiven) {
        options.qqVia = QqVia::Windows;
    }
    if (!real &&
        (!options.qqGroups.empty() || !options.weChatGroups.empty() || !options.desktopSettings.empty())) {
        error = "the classes, groups and [desktop] settings are for --desktop x11";
        return std::nullopt;
    }
    if (options.dayHours && (real || options.deals)) {
        error = "--day runs the simulated desktop with deals of its own: no --desktop x11 or --deals";
        return std::nullopt;
    }
    if (options.botRestrictiveGiven && !options.dayHours) {
        error = "--bot-restrictive follows the clock of a day: it needs --day";
        return std::nullopt;
    }
    if (options.dayHours && !options.botRestrictiveGiven) {
        options.botRestrictive = DayRange{kDefaultRestrictiveFrom, kDefaultRestrictiveTo};
    }
    if (options.dayHours && !options.timeoutGiven) {
        // The day in real time, twice over, and two minutes for starting and ending.
        options.timeoutSeconds = static_cast<int>(std::min<long>(
            2L * *options.dayHours * 3600 / options.speed + 120, SandboxOptions::kMaxTimeoutSeconds));
    }
    if (real && options.qqGroups.empty() && options.weChatGroups.empty()) {
        error = "--desktop x11 needs --qq-groups or --wechat-groups";
        return std::nullopt;
    }
    return options;
}

void SandboxOptions::applyDesktopSettings(ServiceConfig& services) const
{
    for (const auto& [key, value] : desktopSettings) {
        services.*desktopRole(key)->member = value;
    }
}
