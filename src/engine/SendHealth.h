#pragma once

#include "channels/GroupKind.h"
#include "log/ActivityLog.h"
#include "platform/Clock.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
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

// The send records of every channel and group: daily counts, last outcomes and pauses.
// Thread-safe; the engine writes, views read.
class SendHealth {
public:
    SendHealth(const Clock& clock, ActivityLog& log);

    std::vector<GroupHealth> groups() const; // every group with a record or in a list
    std::vector<ChannelHealth> channels() const;
    void resumeChannel(GroupKind channel); // ends the channel's pause now (logged)
    void resumeGroup(GroupKind channel, const std::string& group);
    // Runs on the thread that changed the records (the engine's worker): keep it short; a view
    // posts to its own thread and reads groups()/channels() there.
    void addObserver(std::function<void()> observer);

    // The clock the records' times and days come from.
    std::int64_t nowMs() const { return m_clock.nowMillis(); }

private:
    void notify();

    const Clock& m_clock;
    ActivityLog& m_log;
    mutable std::mutex m_mutex;
    std::map<std::pair<GroupKind, std::string>, GroupHealth> m_groups;
    std::map<GroupKind, ChannelHealth> m_channels;
    std::mutex m_observerMutex;
    std::vector<std::function<void()>> m_observers;
};
