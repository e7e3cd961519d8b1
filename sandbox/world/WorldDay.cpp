#include "world/WorldDay.h"

#include "engine/ScheduledPlan.h"
#include "log/ActivityLog.h"
#include "platform/sim/SimDesktop.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <malloc.h>
#include <unistd.h>

namespace {

// The program's words when it pauses the QQ groups, before the time the pause ends ("HH:MM").
constexpr std::string_view kQqPauseLine = "QQ号可能被风控，QQ群暂停发送到 ";
// The entry in hand when the bot's refusal paused the QQ groups was taken a little before the
// pause's log line.
constexpr int kPauseSlackMinutes = 5;
// A restriction that begins this close to the end may meet no send at all.
constexpr int kRestrictiveLeadMinutes = 30;

std::tm localOf(std::int64_t ms)
{
    const std::time_t at = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    localtime_r(&at, &tm);
    return tm;
}

int minuteOfDay(std::int64_t ms)
{
    const std::tm tm = localOf(ms);
    return tm.tm_hour * 60 + tm.tm_min;
}

// The first moment after now at which the clock shows "HH:MM"; nullopt when text is no such time.
std::optional<std::int64_t> nextClock(std::string_view text, std::int64_t now)
{
    const auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9' ? text[i] - '0' : -1; };
    if (text.size() < 5 || text[2] != ':' || digit(0) < 0 || digit(1) < 0 || digit(3) < 0 || digit(4) < 0) {
        return std::nullopt;
    }
    std::tm tm = localOf(now);
    tm.tm_hour = digit(0) * 10 + digit(1);
    tm.tm_min = digit(3) * 10 + digit(4);
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    if (tm.tm_hour > 23 || tm.tm_min > 59) {
        return std::nullopt;
    }
    std::int64_t at = static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
    if (at <= now) {
        ++tm.tm_mday;
        tm.tm_isdst = -1;
        at = static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
    }
    return at;
}

constexpr WorldPlan::Source kLiveSources[] = {WorldPlan::Source::MonitoredGroup, WorldPlan::Source::Cloud,
                                              WorldPlan::Source::CollectionGroup};

std::string mebibytes(std::int64_t bytes)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.1f MiB", static_cast<double>(bytes) / (1024.0 * 1024.0));
    return text;
}

// The item id of a deal's text: the digits after the first "id=" that is followed by digits.
std::string itemIdOf(const std::string& text)
{
    for (std::size_t at = text.find("id="); at != std::string::npos; at = text.find("id=", at + 1)) {
        std::size_t end = at + 3;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        if (end > at + 3) {
            return text.substr(at + 3, end - at - 3);
        }
    }
    return {};
}

} // namespace

WorldDay::WorldDay(int hours, std::int64_t startMillis)
    : m_hours(hours), m_start(startMillis), m_nextOffer(startMillis + kFirstOfferMinute * kMinuteMs)
{
}

std::string WorldDay::timeOfDay(int minute) const
{
    const std::time_t at = static_cast<std::time_t>((m_start + minute * kMinuteMs) / 1000);
    std::tm tm{};
    localtime_r(&at, &tm);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

std::vector<std::string> WorldDay::announcements() const
{
    std::vector<std::string> texts = {"【沙盒公告】午间补货完毕，下午好物继续上新！"};
    if (m_hours >= 4) {
        texts.emplace_back("【沙盒公告】今天的好物就到这里，明天见！");
    }
    return texts;
}

std::vector<ListFile::Row> WorldDay::plans() const
{
    const std::vector<std::string> texts = announcements();
    std::vector<ListFile::Row> rows = {
        ScheduledPlan::row(timeOfDay(kStopMinute), ScheduledPlan::kStop, ""),
        ScheduledPlan::row(timeOfDay(kRestartMinute), ScheduledPlan::kStart, ""),
        ScheduledPlan::row(timeOfDay(kAnnounceMinute), ScheduledPlan::kMessage, texts[0]),
    };
    if (texts.size() > 1) {
        rows.push_back(ScheduledPlan::row(timeOfDay(m_hours * 60 - kLastAnnounceBeforeEndMinutes),
                                          ScheduledPlan::kMessage, texts[1]));
    }
    return rows;
}

std::optional<WorldPlan::Source> WorldDay::nextOffer(std::int64_t now)
{
    if (now < m_nextOffer || m_nextOffer > end() - kLastOfferBeforeEndMinutes * kMinuteMs) {
        return std::nullopt;
    }
    m_nextOffer += kOfferEveryMinutes * kMinuteMs;
    return kLiveSources[m_offers++ % std::size(kLiveSources)];
}

bool WorldDay::repeatDue()
{
    return ++m_groupPosts % kRepeatEveryGroupPosts == 0;
}

void WorldDay::addProduct(const std::string& itemId, std::size_t dealIndex)
{
    std::lock_guard lock(m_mutex);
    m_dealByItem[itemId] = dealIndex;
}

std::string WorldDay::clockOf(std::int64_t ms)
{
    const std::tm tm = localOf(ms);
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", tm.tm_hour, tm.tm_min);
    return text;
}

void WorldDay::setRestrictive(SandboxOptions::DayRange hours)
{
    std::lock_guard lock(m_mutex);
    m_restrictive = hours;
}

std::optional<std::int64_t> WorldDay::restrictiveFrom() const
{
    std::lock_guard lock(m_mutex);
    return firstRestrictive();
}

std::optional<std::int64_t> WorldDay::firstRestrictive() const
{
    if (!m_restrictive) {
        return std::nullopt;
    }
    const int from = m_restrictive->from;
    const int to = m_restrictive->to;
    const int startMinute = minuteOfDay(m_start);
    const bool startsInside =
        from < to ? startMinute >= from && startMinute < to : startMinute >= from || startMinute < to;
    const std::int64_t at =
        startsInside ? m_start
                     : m_start + static_cast<std::int64_t>((from - startMinute + 1440) % 1440) * kMinuteMs;
    if (at >= end() - kRestrictiveLeadMinutes * kMinuteMs) {
        return std::nullopt;
    }
    return at;
}

void WorldDay::logged(const std::string& line, std::int64_t now, bool cleared)
{
    std::lock_guard lock(m_mutex);
    ++m_logLines;
    if (cleared) {
        ++m_logCleanups;
    }
    const std::size_t at = line.find(kQqPauseLine);
    if (at == std::string::npos) {
        return;
    }
    const std::optional<std::int64_t> until =
        nextClock(std::string_view(line).substr(at + kQqPauseLine.size()), now);
    if (until) {
        m_pauses.push_back({now, *until});
    }
}

std::optional<std::size_t> WorldDay::dealOfRow(const PoolRow& row) const
{
    const auto found = m_dealByItem.find(itemIdOf(row->text));
    return found == m_dealByItem.end() ? std::nullopt : std::optional<std::size_t>(found->second);
}

void WorldDay::poolChanged(const PoolChange& change, std::int64_t now)
{
    std::lock_guard lock(m_mutex);
    std::vector<PoolRowSeen> rows;
    for (const PoolRow& row : change.rows) {
        rows.push_back({dealOfRow(row), row->isSent()});
    }
    const auto at = [&](std::size_t index) {
        return m_poolRows.begin() + static_cast<std::ptrdiff_t>(std::min(index, m_poolRows.size()));
    };
    switch (change.kind) {
    case PoolChange::Kind::Reset:
        if (rows.empty() && !m_poolRows.empty()) {
            // Only the auto-clear empties the pool of this world.
            ++m_clears;
            for (const PoolRowSeen& seen : m_poolRows) {
                if (seen.deal && !seen.sent) {
                    m_cleared.insert(*seen.deal);
                }
            }
        }
        m_poolRows = std::move(rows);
        break;
    case PoolChange::Kind::Inserted:
        m_poolRows.insert(at(change.first), rows.begin(), rows.end());
        break;
    case PoolChange::Kind::Removed:
        m_poolRows.erase(at(change.first), at(change.first + change.count));
        break;
    case PoolChange::Kind::Changed:
        // A converted text may no longer name the product: the row keeps the deal it had.
        if (change.first < m_poolRows.size() && !rows.empty()) {
            PoolRowSeen& seen = m_poolRows[change.first];
            if (rows.front().deal) {
                seen.deal = rows.front().deal;
            }
            if (rows.front().sent && !seen.sent && seen.deal) {
                m_sentAt.emplace(*seen.deal, now);
            }
            seen.sent = rows.front().sent;
        }
        break;
    }
}

bool WorldDay::awaitingQuiet(std::int64_t now) const
{
    std::lock_guard lock(m_mutex);
    return !m_quietFrom && now >= m_start + kStopMinute * kMinuteMs &&
           now < m_start + kRestartMinute * kMinuteMs;
}

void WorldDay::quietFrom(std::int64_t now, const std::vector<std::size_t>& interrupted)
{
    std::lock_guard lock(m_mutex);
    m_quietFrom = now;
    m_interrupted.insert(interrupted.begin(), interrupted.end());
}

std::string WorldDay::noteHour(Sample sample)
{
    std::lock_guard lock(m_mutex);
    m_samples.push_back(sample);
    return "第 " + std::to_string(sample.hour) + " 小时：内存 " + mebibytes(sample.residentBytes) +
           "（在用堆 " + mebibytes(sample.heapBytes) + "），日记 " + std::to_string(sample.logRows) +
           " 行，发送池 " + std::to_string(sample.poolRows) + " 条，已上新 " +
           std::to_string(sample.offered) + " 款，已送达 " + std::to_string(sample.arrived) +
           " 次，暂缓送达 " + std::to_string(sample.heldBack) + " 次，QQ机器人风控拒发 " +
           std::to_string(sample.refused) + " 次，自动清理 " + std::to_string(m_clears) + " 次";
}

std::vector<std::string> WorldDay::judge(const DeliveryCheck::Verdict& verdict,
                                         const std::vector<SimMessage>& delivered, const WorldPlan& plan,
                                         std::size_t groups, std::size_t logRows) const
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> faults;
    if (verdict.fault) {
        faults.push_back(*verdict.fault);
    }
    std::string lost;
    for (const std::size_t deal : verdict.incomplete) {
        const bool heldForQq =
            takenInPause(deal) && std::find(verdict.lackingOnlyInQq.begin(), verdict.lackingOnlyInQq.end(),
                                            deal) != verdict.lackingOnlyInQq.end();
        if (m_cleared.count(deal) == 0 && m_interrupted.count(deal) == 0 && !heldForQq) {
            lost += "\n  " + plan.deals[deal].item.title + " (" + plan.deals[deal].item.id + ")";
        }
    }
    if (!lost.empty()) {
        faults.push_back(
            "deals that did not reach every group, and neither an auto-clear, the stop plan nor a pause of "
            "the QQ groups took them:" +
            lost);
    }
    const std::size_t announced = announcements().size() * groups;
    if (verdict.announcements != announced) {
        faults.push_back("announcements arrived " + std::to_string(verdict.announcements) + " times, not " +
                         std::to_string(announced));
    }
    if (!m_quietFrom) {
        faults.push_back("the sending did not end after the stop plan at " + timeOfDay(kStopMinute));
    } else {
        const std::int64_t restart = m_start + kRestartMinute * kMinuteMs;
        for (const SimMessage& message : delivered) {
            if (message.at > *m_quietFrom && message.at < restart) {
                faults.push_back(message.client + " group \"" + message.group +
                                 "\" received a message while the sending was stopped by the plan");
                break;
            }
        }
    }
    if (m_clears == 0) {
        faults.push_back("the auto-clear never ran");
    }
    judgePauses(delivered, faults);
    if (logRows > ActivityLog::kMaxRows || (m_logLines >= ActivityLog::kMaxRows && m_logCleanups == 0)) {
        faults.push_back("the log was not trimmed: " + std::to_string(logRows) + " rows after " +
                         std::to_string(m_logLines) + " lines");
    }
    return faults;
}

// With m_mutex held.
bool WorldDay::takenInPause(std::size_t deal) const
{
    const auto taken = m_sentAt.find(deal);
    if (taken == m_sentAt.end()) {
        return false;
    }
    return std::any_of(m_pauses.begin(), m_pauses.end(), [&](const Pause& pause) {
        // The log names the minute the pause ends in, not the second.
        return taken->second >= pause.from - kPauseSlackMinutes * kMinuteMs &&
               taken->second < pause.until + kMinuteMs;
    });
}

// With m_mutex held.
void WorldDay::judgePauses(const std::vector<SimMessage>& delivered, std::vector<std::string>& faults) const
{
    const std::optional<std::int64_t> restrictive = firstRestrictive();
    if (restrictive && m_pauses.empty()) {
        faults.push_back("the QQ bot turned restrictive at " + clockOf(*restrictive) +
                         ", and the program never paused its QQ groups (no \"" + std::string(kQqPauseLine) +
                         "HH:MM\" line)");
    }
    for (const Pause& pause : m_pauses) {
        for (const SimMessage& message : delivered) {
            const bool qq = message.client == SimDesktop::kQq || message.client == DeliveryCheck::kQqBot;
            if (qq && message.at > pause.from && message.at < pause.until) {
                faults.push_back("QQ group \"" + message.group + "\" received a message at " +
                                 clockOf(message.at) + " while the QQ groups were paused from " +
                                 clockOf(pause.from) + " until " + clockOf(pause.until));
                return;
            }
        }
    }
}

std::string WorldDay::report() const
{
    std::lock_guard lock(m_mutex);
    std::string text = "自动清理 " + std::to_string(m_clears) + " 次（清掉未发完的商品 " +
                       std::to_string(m_cleared.size()) + " 款），停止计划打断了 " +
                       std::to_string(m_interrupted.size()) + " 款的发送，日记自动清理 " +
                       std::to_string(m_logCleanups) + " 次（共 " + std::to_string(m_logLines) + " 行）";
    if (!m_pauses.empty()) {
        text += "，QQ群因风控暂停 " + std::to_string(m_pauses.size()) + " 次（" +
                clockOf(m_pauses.front().from) + " 起，到 " + clockOf(m_pauses.back().until) + "）";
    }
    if (m_samples.size() >= 2) {
        // From the end of the first hour on: the first hour fills the caches and the pool.
        const Sample& first = m_samples.front();
        const Sample& last = m_samples.back();
        const double hours = last.hour - first.hour;
        const double mib = 1024.0 * 1024.0 * hours;
        char line[160];
        std::snprintf(line, sizeof line, "；第 %d 到 %d 小时内存每小时增长 %.2f MiB（在用堆 %.2f MiB）",
                      first.hour, last.hour,
                      static_cast<double>(last.residentBytes - first.residentBytes) / mib,
                      static_cast<double>(last.heapBytes - first.heapBytes) / mib);
        text += line;
    }
    return text;
}

std::int64_t WorldDay::residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    if (!(statm >> pages >> resident)) {
        return 0;
    }
    return static_cast<std::int64_t>(resident) * sysconf(_SC_PAGESIZE);
}

std::int64_t WorldDay::heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return static_cast<std::int64_t>(info.uordblks + info.hblkhd);
}

std::int64_t WorldDay::todayAt(int hour, int minute)
{
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = 0;
    tm.tm_isdst = -1;
    return static_cast<std::int64_t>(std::mktime(&tm)) * 1000;
}
