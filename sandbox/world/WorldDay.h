#pragma once

#include "pool/PoolChange.h"
#include "settings/ListFile.h"
#include "world/DeliveryCheck.h"
#include "world/SandboxOptions.h"
#include "world/WorldPlan.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

// A day of sending on virtual time (xuediao-sandbox --day): the schedule of the day and what
// the world learns while it runs.
//
// Deals keep arriving from every source the program follows: a new product every few virtual
// minutes, in turn posted in the monitored QQ group, offered in the deal service's cloud list
// and posted in the collection group, and now and then a product the group had before posted
// again. The scheduled plans stop the sending for half an hour and start it again, and send
// announcements; the pool's auto-clear runs every two hours. Hour by hour the day notes the
// program's resident memory and the length of its log. At the end every deal must have reached
// every group exactly once, unless an auto-clear removed it from the pool before it was posted
// everywhere or the stop plan ended its posting half way (the log says so), nothing may arrive while the
// sending is stopped, every group must have each announcement once, and the log must have been trimmed.
//
// When the QQ groups are posted through the QQ bot and the bot turns restrictive for some hours of
// the day (it answers every send as under risk control), the program must pause its QQ groups
// (the log line "QQ号可能被风控，QQ群暂停发送到 HH:MM") and post nothing into them until the pause
// ends. A deal the engine took while the QQ groups were paused (the log said why) may lack only
// the QQ groups; every other deal must reach every group.
// The hours' notes count the deliveries held back.
//
// Thread-safe: the program's log and pool tell it of their changes from any thread.
class WorldDay {
public:
    static constexpr int kFirstOfferMinute = 5;
    static constexpr int kOfferEveryMinutes = 6;
    // Offers end this long before the end, so that the hourly cloud update still takes the last.
    static constexpr int kLastOfferBeforeEndMinutes = 75;
    static constexpr int kRepeatEveryGroupPosts = 5;
    static constexpr int kAutoClearMinutes = 120;
    static constexpr int kStopMinute = 60;
    static constexpr int kRestartMinute = 90;
    static constexpr int kAnnounceMinute = 105;
    // The second announcement, for days of four hours and more.
    static constexpr int kLastAnnounceBeforeEndMinutes = 30;
    // After the end, deals still on their way have this long to arrive: short of the next day's
    // first plan, which a longer grace would see fire a second time.
    static constexpr int kGraceMinutes = 45;
    static_assert(kGraceMinutes < kStopMinute);
    // With a restrictive QQ bot: the program's cool-down, short enough for the day to see the
    // pause end, come back at once (and double) and end again.
    static constexpr int kRiskCoolDownHours = 1;

    // One hour's note.
    struct Sample {
        int hour = 0;
        std::int64_t residentBytes = 0;
        std::int64_t heapBytes = 0; // allocated and not freed
        std::size_t logRows = 0;
        std::size_t poolRows = 0;
        std::size_t offered = 0;
        std::size_t arrived = 0;
        std::size_t heldBack = 0; // deliveries that deals some group has received still lack
        std::size_t refused = 0;  // sends the QQ bot refused for risk control so far
    };

    WorldDay(int hours, std::int64_t startMillis);

    int hours() const { return m_hours; }
    std::int64_t start() const { return m_start; }
    std::int64_t end() const { return m_start + m_hours * kHourMs; }
    // When the day's hour h is over.
    std::int64_t hourMark(int hour) const { return m_start + hour * kHourMs; }
    // How long after the end deals still on their way may take.
    std::int64_t graceEnd() const { return end() + kGraceMinutes * kMinuteMs; }

    // The plans the program's folder holds (超级列表框_定时), on the local times of the day.
    std::vector<ListFile::Row> plans() const;
    std::vector<std::string> announcements() const;

    // The source of the next product when one is due by now; each call takes one offer.
    std::optional<WorldPlan::Source> nextOffer(std::int64_t now);
    // Whether the group's next post is a product it had before (after every few new ones).
    bool repeatDue();
    // The program can tell the product's rows by its id.
    void addProduct(const std::string& itemId, std::size_t dealIndex);

    // The QQ bot refuses every send between these times of the day.
    void setRestrictive(SandboxOptions::DayRange hours);
    // The first moment of the day at which the bot turns restrictive early enough for the
    // program to meet it; nullopt when it does not within the day (or never).
    std::optional<std::int64_t> restrictiveFrom() const;

    // A line was added to the program's log at now; cleared: the log was full and emptied.
    void logged(const std::string& line, std::int64_t now, bool cleared);
    // A change of the program's send pool at now. An auto-clear shows as the rows reset to none.
    void poolChanged(const PoolChange& change, std::int64_t now = 0);
    // Whether the stop plan is due by now and the quiet time not yet known.
    bool awaitingQuiet(std::int64_t now) const;
    // The sending has ended after the stop plan: nothing may arrive from now until the restart.
    // interrupted: the deals it left half posted (some groups have them, the others never will:
    // stopping ends the entry in hand, as the log's stop line says).
    void quietFrom(std::int64_t now, const std::vector<std::size_t>& interrupted);

    // The hour's note; the line to print.
    std::string noteHour(Sample sample);
    // Everything that is wrong with the day, given the deliveries; empty when nothing is.
    std::vector<std::string> judge(const DeliveryCheck::Verdict& verdict,
                                   const std::vector<SimMessage>& delivered, const WorldPlan& plan,
                                   std::size_t groups, std::size_t logRows) const;
    // The summary: the hours' notes and the growth of memory after the first hour.
    std::string report() const;

    // The resident memory of this process in bytes (0 when unreadable).
    static std::int64_t residentBytes();
    // The bytes this process has allocated and not freed.
    static std::int64_t heapBytes();
    // The Unix time in ms of hour:minute on today's local date.
    static std::int64_t todayAt(int hour, int minute);

private:
    static constexpr std::int64_t kMinuteMs = 60'000;
    static constexpr std::int64_t kHourMs = 60 * kMinuteMs;

    struct PoolRowSeen {
        std::optional<std::size_t> deal;
        bool sent = false;
    };

    // A pause of the QQ groups as the log announced it.
    struct Pause {
        std::int64_t from = 0;
        std::int64_t until = 0;
    };

    std::string timeOfDay(int minute) const;
    static std::string clockOf(std::int64_t ms);
    std::optional<std::int64_t> firstRestrictive() const; // with m_mutex held
    void judgePauses(const std::vector<SimMessage>& delivered, std::vector<std::string>& faults) const;
    // Whether the engine took the deal while the QQ groups were paused (or as the pause began).
    bool takenInPause(std::size_t deal) const;
    std::optional<std::size_t> dealOfRow(const PoolRow& row) const; // with m_mutex held

    const int m_hours;
    const std::int64_t m_start;
    std::int64_t m_nextOffer;
    std::size_t m_offers = 0;
    std::size_t m_groupPosts = 0;

    mutable std::mutex m_mutex;
    std::map<std::string, std::size_t> m_dealByItem;
    std::vector<PoolRowSeen> m_poolRows;
    std::size_t m_clears = 0;
    std::set<std::size_t> m_cleared;     // deals an auto-clear removed from the pool before they were sent
    std::set<std::size_t> m_interrupted; // deals the stop plan left half posted
    std::map<std::size_t, std::int64_t> m_sentAt; // when the engine took each deal first
    std::size_t m_logCleanups = 0;
    std::size_t m_logLines = 0;
    std::optional<std::int64_t> m_quietFrom;
    std::optional<SandboxOptions::DayRange> m_restrictive;
    std::vector<Pause> m_pauses;
    std::vector<Sample> m_samples;
};
