#pragma once

#include "settings/ServiceConfig.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The sandbox's command line:
//   --headless      no windows; the activity log goes to stdout and the run ends once every
//                   deal reached every group (also without a display)
//   --deals N       how many deals the world offers, in turn waiting in the send pool, posted in
//                   the monitored QQ group, in the deal service's cloud list and in the collection
//                   group (default: all six)
//   --root DIR      the program folder to write and run on (default: a temporary folder)
//   --timeout S     headless: fail after S seconds (default: the time the world's deals need to
//                   reach every group and a margin, see WorldSchedule; with --day twice the day's
//                   real time and two minutes)
//   --day H         a day of sending on virtual time: H hours (3 to 24) of deals arriving from
//                   every source, with the plans and the pool's auto-clear running; the run checks
//                   that nothing was posted twice or lost and reports memory and the log hour by
//                   hour (see WorldDay)
//   --speed N       with --day: virtual seconds per real second (default 240)
//   --bot-restrictive HH:MM-HH:MM|off
//                   with --day: the QQ bot answers every send as an account under risk control
//                   between these two times of the day's clock (default 14:00-16:00)
//   --conversion M  the open-platform methods conversions use: "documented" (default) or
//                   "current", the methods the live platform still accepts
//   --qq-via bot|windows
//                   how the program posts into the QQ groups: through the world's QQ bot (a fake
//                   OneBot v11 bot on 127.0.0.1 whose account is in the groups; the default) or
//                   by pasting into the QQ client's chat windows (the default with --desktop x11,
//                   whose rehearsal is about the desktop's windows; there bot posts the named QQ
//                   groups through the world's bot and the WeChat groups through the windows)
//   --desktop sim|x11
//                   post into the simulated clients (default) or into the real windows of the
//                   X display, a rehearsal with invented deals; with x11:
//   --qq-class C, --wechat-class C
//                   the clients' window class ([desktop] qq_chat_class; wechat_main_class and
//                   wechat_chat_class)
//   --qq-groups "A,B", --wechat-groups "D,E"
//                   the groups (window titles) to post into; a channel without groups is off
//   --desktop-setting KEY=VALUE
//                   any other [desktop] value of config/services.ini (repeatable)
//   --help          prints the usage and ends
struct SandboxOptions {
    // Until the world replaces it with what its deals need (WorldSchedule).
    static constexpr int kDefaultTimeoutSeconds = 120;
    static constexpr int kMaxTimeoutSeconds = 86400;
    static constexpr int kMinDayHours = 3;
    // Up to a day: the plans fire at the same times every day, and a day checks them once.
    static constexpr int kMaxDayHours = 24;
    static constexpr int kDefaultSpeed = 240;
    static constexpr int kMaxSpeed = 3600;
    // A day's QQ bot is held back for two hours in the afternoon.
    static constexpr int kDefaultRestrictiveFrom = 14 * 60;
    static constexpr int kDefaultRestrictiveTo = 16 * 60;

    // Minutes after midnight; from may be later than to (a range past midnight).
    struct DayRange {
        int from = 0;
        int to = 0;
        bool operator==(const DayRange&) const = default;
    };

    enum class Desktop { Simulated, X11 };
    enum class QqVia { Bot, Windows };

    bool headless = false;
    bool help = false;
    std::optional<std::size_t> deals;
    std::optional<std::filesystem::path> root;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool timeoutGiven = false;
    std::optional<int> dayHours;
    int speed = kDefaultSpeed;
    // When the day's QQ bot answers as under risk control; nullopt: never.
    std::optional<DayRange> botRestrictive;
    bool botRestrictiveGiven = false;
    bool currentConversion = false;
    Desktop desktop = Desktop::Simulated;
    // Settled by parse: with --desktop x11 the windows unless --qq-via says otherwise.
    QqVia qqVia = QqVia::Bot;
    std::vector<std::string> qqGroups;
    std::vector<std::string> weChatGroups;
    // [desktop] values, in the order given: the classes first, then --desktop-setting.
    std::vector<std::pair<std::string, std::string>> desktopSettings;

    // nullopt with error set for a bad command line.
    static std::optional<SandboxOptions> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
    // The [desktop] values written over services.
    void applyDesktopSettings(ServiceConfig& services) const;
};
