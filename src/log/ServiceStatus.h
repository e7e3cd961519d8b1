#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a running service is doing, as its status file holds it for `xuediao --status`. The file
// is UTF-8 text, one "key value" per line, and ends with a line holding the MD5 of everything
// before it: a file cut short or written over halfway is never taken for a whole one.
struct ServiceStatus {
    static constexpr std::string_view kFileName = "蓝波科技雪貂M7.status";
    static constexpr std::size_t kLogLines = 10;

    // One posting channel: whether it posts, and if not, why; a pause may say until when.
    struct Channel {
        std::string name;        // "QQ群", "微信群", "手淘群"
        std::string state;       // kOn, kNotTicked, kHeldOff or kPaused
        std::string reason;      // why it is held off or paused; empty when it posts
        std::string pausedUntil; // a timed pause's end, local time; empty otherwise
        friend bool operator==(const Channel&, const Channel&) = default;
    };
    static constexpr std::string_view kOn = "发送";
    static constexpr std::string_view kNotTicked = "未勾选";
    static constexpr std::string_view kHeldOff = "不发送";
    static constexpr std::string_view kPaused = "暂停";

    long pid = 0;
    std::string started; // as the folder's lock records its holder: "2027-01-03 18:10:05"
    std::string updated; // local time of this write, same form
    bool sending = false;
    bool plansOn = false;
    std::size_t poolRows = 0;
    std::size_t waiting = 0;
    std::int64_t sent = 0;
    std::vector<Channel> channels;
    std::vector<std::string> lastLines; // the newest log lines, oldest first, "time  text"

    friend bool operator==(const ServiceStatus&, const ServiceStatus&) = default;

    std::string encode() const;
    // nullopt unless text is one whole file as encode() writes it.
    static std::optional<ServiceStatus> parse(std::string_view text);

    // "发送池：8 条，未发：3 条，已发：5 条", the counts the service also prints when they change.
    std::string counts() const;
    // The plain report `xuediao --status` prints, ending with a newline.
    std::string describe() const;
};
