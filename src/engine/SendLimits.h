#pragma once

#include "settings/Settings.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The limits the user set on the 设置 page, read from the settings as numbers. A value that
// cannot be read is its default, with a plain line about it.
struct SendLimits {
    static constexpr int kMinutesPerDay = 24 * 60;

    int groupCap = 0;   // messages per group per day; 0: no cap
    int channelCap = 0; // messages per channel (account) per day; 0: no cap
    bool quiet = false;
    int quietStart = 22 * 60;  // minutes after midnight
    int quietEnd = 7 * 60;     // before quietStart: the range crosses midnight
    int sameProductHours = 24; // 0: only the pool's own duplicate filter
    int coolDownHours = 24;
    int failuresInRow = 3;

    static SendLimits from(const Settings& settings, std::vector<std::string>* problems = nullptr);

    // "HH:MM" (or "H:MM") as minutes after midnight; nullopt when it is no time of day.
    static std::optional<int> minuteOfDay(std::string_view text);
    static std::string clockText(int minuteOfDay); // "07:00"

    // Whether the quiet hours hold at that minute of the day.
    bool quietAt(int minute) const;
    // Minutes from minute until the quiet hours end (0 when they do not hold).
    int minutesLeftInQuiet(int minute) const;
};
