#pragma once

#include "channels/GroupLists.h"
#include "engine/Channel.h"
#include "engine/EntryPreparer.h"
#include "engine/MessageFilters.h"
#include "engine/PostingReport.h"
#include "engine/SendHealth.h"
#include "engine/SendPauses.h"
#include "engine/WindowClasses.h"
#include "log/ActivityLog.h"
#include "platform/Desktop.h"
#include "platform/Waiter.h"
#include "pool/SendPool.h"
#include "settings/Settings.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// Posts one taken pool entry: prepares it for each enabled channel, composes the message and
// serves the channel's groups in list order with the group pause between them. One object per
// entry, on the engine's worker; the options are the snapshot taken for the entry, the group
// lists are read as each channel's turn comes.
class EntryPosting {
public:
    struct Services {
        Desktop& desktop;
        const WindowClasses& classes;
        const GroupLists& groups;
        EntryPreparer& preparer;
        Channels channels;
        MessageFilters& filters;
        const PostingReport& report;
        ActivityLog& log;
        SendPauses& pauses;
        SendPool& pool;     // the posted-item memory
        SendHealth* health; // the send records and limits; nullptr: none
    };

    static constexpr std::string_view kRelogin = "手淘群发单号登录已失效，请重新登录手淘！";
    static constexpr std::string_view kSessionLostReason = "登录失效";

    enum class Ending {
        Posted,        // the last preparation was ready: count it, then the entry pause
        PostedMidPass, // batch mode inside a pass over the WeChat groups: count it, no entry pause
        Failed,        // the last preparation was not ready: the entry is dropped
        Unreached,     // ready, but no group took it (see unreached()): the entry waits again
        Refused,       // ready, but every group that answered refused it (see refused())
        Held,          // ready, but the limits kept it from every group (see held())
        Stopped,       // the run was stopped: leave everything as it stands
    };

    EntryPosting(const Services& services, const Settings& settings, Waiter& waiter, EntryId entry,
                 std::size_t position);

    // QQ, WeChat and mobile Taobao, each with its default promotion position, or (选择框_分群PID)
    // each group with its own.
    Ending normalMode();
    // WeChat only, N groups per entry (编辑框_微信一个商品几个群数); cursor counts the groups of the
    // current pass already served, and is left where the pass stands.
    Ending batchMode(int& cursor);

    // What kept the entry from its groups: "未找到QQ群窗口【群A】", "未找到微信主窗口", ...
    const std::vector<std::string>& unreached() const { return m_unreached; }
    // The groups whose gateway refused the entry: "手淘群【淘1】拒收", ...
    const std::vector<std::string>& refused() const { return m_refused; }
    // Only these groups are sent to (a channel's owed groups, sent again); the others are passed
    // over without a word.
    void onlyGroups(std::vector<std::string> groups) { m_only = std::move(groups); }
    // The groups of a channel that came to rest during this entry and did not get it.
    std::vector<std::string> owedGroups(GroupKind channel) const;
    // The groups the limits kept it from: "QQ群【群A】24 小时内已发过该商品", ...
    const std::vector<std::string>& held() const { return m_held; }
    // Whether a paste into a chat or a gateway call began for some group: after a stop, the entry
    // may have reached someone only then.
    bool attempted() const { return m_attempted; }
    // The groups of an earlier take of this entry that a stop cut off (PostingProgress keys):
    // they are left out this time. Before posting.
    void skipServed(std::set<std::string> groups);
    // The groups this take reached or may have reached (PostingProgress keys).
    const std::set<std::string>& served() const { return m_served; }

private:
    // Visits a QQ group whose window is open: i of n; false ends the QQ pass.
    using QqVisit = std::function<bool(int i, int n, WindowId window, const GroupEntry& group)>;

    void qqShared();
    void qqPerGroup();
    // Both modes through the QQ bot: each group by its number, no windows.
    void qqThroughBot(bool perGroup);
    void wechatShared();
    void wechatPerGroup();
    void mobileShared();
    void mobilePerGroup();

    bool laterChannelsGo() const;
    // The channel does not rest after a sign of risk control; noted as missing when it does.
    bool channelOpen(GroupKind channel);
    // Whether the group gets the entry now: not when the channel rests or the limits hold the
    // group back (noted in held()).
    bool mayPost(GroupKind channel, const GroupEntry& group, const PreparedEntry& prepared);
    // Tells the records how the send went; false when it made the channel rest.
    bool recordOutcome(GroupKind channel, const std::string& group, const PreparedEntry& prepared,
                       const SendOutcome& outcome);
    bool halted(GroupKind channel) const { return m_halted[static_cast<std::size_t>(channel)]; }
    void halt(GroupKind channel);
    bool heldEverywhere() const;
    // No group took the entry for want of its window (or its send), and no preparation failed:
    // it is kept for a later try rather than counted or dropped.
    bool missedEveryGroup() const;
    bool refusedEverywhere() const;
    void missing(std::string what);
    bool forEachQqTarget(const QqVisit& visit);
    PreparedEntry prepare(GroupKind channel, const std::string& pid);
    std::string qqText(const PreparedEntry& prepared) const;
    std::string wechatText(const PreparedEntry& prepared) const;
    std::string suffix(const PreparedEntry& prepared, const std::string& tail) const;
    WindowId findWindow(const std::string& name, const std::string& windowClass) const;
    std::vector<GroupEntry> groups(GroupKind kind) const;
    // Logs that group i of n begins; what reaches it from now on counts for it.
    void beginGroup(GroupKind kind, const GroupEntry& group, int i, int n);

    // One group each; false when the run was stopped.
    bool postQq(WindowId window, const GroupEntry& group, int i, int n, const std::string& pid,
                const PreparedEntry& prepared);
    // The window postWeChat takes: the WeChat main window, which only the search in foreground mode
    // uses (0 in background mode); nullopt, noted as missing, when it is not there.
    std::optional<WindowId> weChatMainWindow();
    bool postWeChat(WindowId mainWindow, const GroupEntry& group, int i, int n, const std::string& pid,
                    const PreparedEntry& prepared, const std::string& message);
    bool postMobile(const GroupEntry& group, int i, int n, const PreparedEntry& prepared,
                    const std::string& text);
    // Counts a channel's outcome for the group: a delivery is reported. False when the run was
    // stopped.
    bool settle(const SendOutcome& outcome, GroupKind channel, const std::string& pid,
                const std::string& group, const PreparedEntry& prepared);
    // Tells the records how a group's picture and text went; false when the channel now rests.
    bool recordMobile(const GroupEntry& group, const PreparedEntry& prepared, bool delivered,
                      const std::string& answer);
    static bool restricted(const std::string& answer);
    // The account's session was refused: the rest of the channel's groups wait for a new login.
    bool sessionLost(const GroupEntry& group);
    void delivered(const PreparedEntry& prepared);
    void mayHaveReached(const PreparedEntry& prepared);
    void report(GroupKind channel, const std::string& pid, const std::string& group,
                const PreparedEntry& prepared);
    bool pauseUnlessLast(int i, int n);
    bool stopped() const { return m_waiter.stopRequested(); }

    Services m_services;
    const Settings& m_settings;
    Waiter& m_waiter;
    EntryId m_entry;
    std::size_t m_position;

    bool m_lastReady = false;
    std::string m_status{PreparedEntry::kNotPrepared};
    bool m_stopMark = false;        // per-group mode: a preparation failed, the later channels are skipped
    bool m_prepared = false;        // some channel was prepared
    bool m_reached = false;         // some group of some channel got the message
    bool m_attempted = false;       // a paste or a gateway call began for some group
    std::set<std::string> m_skip;   // served by an earlier take
    std::set<std::string> m_served; // reached by this take
    std::string m_current;          // the group being posted to
    std::vector<std::string> m_unreached;
    std::vector<std::string> m_refused;
    std::vector<std::string> m_held;
    bool m_halted[GroupKinds::kAll.size()] = {}; // the channel rests: the rest of its groups wait
    std::vector<std::string> m_deliveredTo[GroupKinds::kAll.size()];
    std::optional<std::vector<std::string>> m_only;
};
