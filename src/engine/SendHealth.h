#pragma once

#include "channels/GroupKind.h"
#include "channels/GroupLists.h"
#include "channels/SendOutcome.h"
#include "engine/SendLimits.h"
#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/Clock.h"
#include "pool/PoolEntry.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One group's record: what was sent to it today and how its last send went.
struct GroupHealth {
    GroupKind channel = GroupKind::Qq;
    std::string group; // the group's name as listed
    int sentToday = 0;
    int cap = 0;                    // 0: no cap
    std::string lastOutcome;        // "已送达", "拒收：<why>", "超时：<why>", "" = none yet
    std::int64_t lastAtMs = 0;      // wall-clock ms of the last outcome; 0: none
    std::int64_t pausedUntilMs = 0; // 0: not paused
    std::string pauseReason;
};

// One channel's (one account's) record.
struct ChannelHealth {
    GroupKind channel = GroupKind::Qq;
    std::string account; // e.g. the QQ number the bot reported, may be empty
    int sentToday = 0;
    int cap = 0;
    std::int64_t pausedUntilMs = 0;
    std::string pauseReason;
};

// The send records of every channel and group: daily counts, last outcomes, pauses and when each
// product last went into each group. Thread-safe; the engine writes, views read. The records are
// kept in one file of the configuration folder, written whole after every change, so a restart
// neither resets a cap nor ends a pause. A "day" is the local calendar day of the clock.
class SendHealth {
public:
    static constexpr std::string_view kFileName = "fsjl.qz";
    static constexpr std::string_view kDelivered = "已送达";

    // lists: the groups views show before any was sent to; file: where the records live (empty:
    // memory only).
    SendHealth(const Clock& clock, ActivityLog& log, const GroupLists* lists = nullptr,
               std::filesystem::path file = {});

    std::vector<GroupHealth> groups() const; // every group with a record or in a list
    std::vector<ChannelHealth> channels() const;
    void resumeChannel(GroupKind channel); // ends the channel's pause now (logged)
    void resumeGroup(GroupKind channel, const std::string& group);
    // Runs on the thread that changed the records (the engine's worker): keep it short; a view
    // posts to its own thread and reads groups()/channels() there.
    void addObserver(std::function<void()> observer);

    // Keeps statusText() in the status line's 标签_暂停.
    void showIn(StatusLine& statusLine);

    // The clock the records' times and days come from.
    std::int64_t nowMs() const { return m_clock.nowMillis(); }

    // --- the engine's side

    // Reads the file; a damaged one is logged and kept aside, and what it held whole is used.
    void load();
    void setLimits(const SendLimits& limits);
    void setAccount(GroupKind channel, std::string account);

    // Why the group does not get this product now (paused, at its cap or the channel's, the same
    // product within the period); nullopt: it does. Logged once where it would repeat (a cap, a
    // pause).
    std::optional<std::string> holdFor(GroupKind channel, const std::string& group,
                                       const std::string& itemId);
    // The channel rests after a sign of risk control (an ended pause is ended first, logged).
    bool channelPaused(GroupKind channel);
    // When the channel can send to one of groups again: nullopt when it can now; else the time
    // (its pause ends, or the day ends for a cap).
    std::optional<std::int64_t> channelIdleUntil(GroupKind channel, const std::vector<std::string>& groups);

    // What a resting channel still owes: an entry the other channels posted, not yet sent to
    // these groups of the channel. Kept with the records; sent once the channel may post again.
    struct Owed {
        GroupKind channel = GroupKind::Qq;
        EntryId entry = 0;        // 0 after a restart: the entry is found again by its text
        std::size_t position = 0; // the take's number (SendPool::Taken::position)
        std::string text;         // the entry's text, to find it again
        std::vector<std::string> groups;
        std::int64_t atMs = 0; // when the entry was taken
    };
    static constexpr std::size_t kMaxOwed = 50;
    // Keeps owed; beyond kMaxOwed the oldest goes, with a line.
    void owe(Owed owed);
    // The oldest that channel owes, taken off the list, when the channel may post; else nullopt.
    std::optional<Owed> takeOwed(GroupKind channel);
    bool owes(GroupKind channel);

    enum class Effect { None, GroupPaused, ChannelPaused };
    void delivered(GroupKind channel, const std::string& group, const std::string& itemId);
    // A send the service refused, did not answer or could not take; a risk signal, N failures in
    // a row across groups or a window refusing the focus N times pause the channel; N refusals
    // of one group pause that group.
    Effect failed(GroupKind channel, const std::string& group, SendOutcome::Signal signal,
                  const std::string& why);

    // "QQ号可能被风控，QQ群暂停发送到 HH:MM" for each paused channel, joined; "" when none is.
    std::string statusText() const;
    // HH:MM of a wall-clock time, as the clock shows it locally.
    std::string clockTextOf(std::int64_t ms) const;
    // Milliseconds until the local day ends.
    std::int64_t msUntilMidnight() const;
    // A text as the records file keeps it: one line, no tabs.
    static std::string field(std::string text);

private:
    struct GroupRecord {
        GroupHealth shown;
        int failuresInRow = 0;
        int noFocusInRow = 0;
        bool capAnnounced = false;
        bool pauseAnnounced = false;
    };
    struct ChannelRecord {
        ChannelHealth shown;
        int failuresInRow = 0;
        std::set<std::string> failedGroups; // the groups of the current row of failures
        std::int64_t lastCoolDownMs = 0;
        bool probation = false; // a pause ended and nothing was delivered since
        bool capAnnounced = false;
    };
    using GroupKey = std::pair<GroupKind, std::string>;
    using ProductKey = std::pair<GroupKey, std::string>;
    using Lines = std::vector<std::string>;

    std::string today() const;
    // A new day resets the counts; ended pauses end; old product times go.
    void refreshLocked(std::int64_t now, Lines& lines);
    GroupRecord& groupLocked(GroupKind channel, const std::string& group);
    void pauseChannelLocked(ChannelRecord& channel, std::int64_t now, const std::string& why, Lines& lines);
    std::string pauseLineLocked(const ChannelRecord& channel) const;
    std::string serializeLocked() const;
    bool parse(std::string_view text);
    // Logs lines, writes the file and tells the observers, outside the lock.
    void changed(const Lines& lines);
    void save();
    void notify();

    const Clock& m_clock;
    ActivityLog& m_log;
    const GroupLists* m_lists;
    const std::filesystem::path m_file;
    mutable std::mutex m_mutex;
    SendLimits m_limits;
    std::string m_day;
    std::map<GroupKey, GroupRecord> m_groups;
    std::map<GroupKind, ChannelRecord> m_channels;
    std::map<ProductKey, std::int64_t> m_products; // when the product last went into the group
    std::vector<Owed> m_owed;                      // oldest first
    std::mutex m_fileMutex;
    std::mutex m_observerMutex;
    std::vector<std::function<void()>> m_observers;
};
