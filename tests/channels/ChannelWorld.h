#pragma once

#include "channels/GroupLists.h"
#include "channels/QqGroupChannel.h"
#include "channels/WeChatGroupChannel.h"
#include "log/ActivityLog.h"
#include "platform/sim/SimPlatform.h"

#include <filesystem>
#include <memory>
#include <ostream>
#include <stop_token>
#include <string>
#include <vector>

// In a trace: the polls after a paste key until the simulated client has read the clipboard,
// which it does SimDesktop::kClipboardReadDelayMs (300 ms) after the key.
inline constexpr const char* kUntilRead = "wait 50 x6";

// Filters that mark what they did, so a test sees which ran and in what order.
class MarkingFilters : public WeChatTextFilters {
public:
    MarkingFilters() = default;

    std::string addLineEmoji(const std::string& text) override;
    std::string stripTokenLines(const std::string& text) override;
    std::string frameToken(const std::string& text) override;

    std::vector<std::string> calls;
};

// The simulated desktop with both channels, the group lists and a log, plus a trace that puts
// the desktop input and the waits into one sequence.
struct ChannelWorld {
    static constexpr const char* kShortcutFolder = "/xd/QQ群文件夹";

    ChannelWorld();

    SimPlatform sim;
    ActivityLog log{sim.runtime.clock()};
    GroupLists lists;
    MarkingFilters filters;
    WeChatOptions weChatOptions;
    QqGroupChannel qq;
    WeChatGroupChannel weChat;
    std::unique_ptr<Waiter> waiter;

    // Channels on this world with other desktop settings.
    std::unique_ptr<QqGroupChannel> qqWith(const DesktopProfile& desktop);
    std::unique_ptr<WeChatGroupChannel> weChatWith(const DesktopProfile& desktop);
    // A picture file (the clipboard reads what it copies).
    std::string picture(const std::string& name);
    // Input and waits since the last call, in order: "bg (300,440)", "fg (200,30)", "cursor",
    // "keys Control+V", "bgkeys Control+A", "wait 200", "pasteAndClear", ...; a run of equal events becomes
    // one event with " x<count>".
    std::vector<std::string> trace();
    // A waiter whose run stops at the start of wait number n (from 1) from now.
    std::unique_ptr<Waiter> stoppingWaiter(std::size_t n);
    std::vector<std::string> logTexts() const;

private:
    struct Wait {
        std::size_t inputsBefore;
        std::int64_t ms;
    };

    std::filesystem::path m_pictures;
    std::vector<Wait> m_waits;
    std::size_t m_inputsSeen = 0;
    std::stop_source m_stop;
    std::size_t m_waitCount = 0;
    std::size_t m_stopAt = 0;
};

// For test failures: "delivered", "skipped: <reason>", "stopped" or "stopped after a paste".
inline void PrintTo(const SendOutcome& outcome, std::ostream* out)
{
    switch (outcome.kind) {
    case SendOutcome::Kind::Delivered:
        *out << "delivered";
        break;
    case SendOutcome::Kind::Skipped:
        *out << "skipped: " << outcome.reason;
        break;
    case SendOutcome::Kind::Stopped:
        *out << (outcome.touched ? "stopped after a paste" : "stopped");
        break;
    }
}
