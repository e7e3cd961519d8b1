#include "engine/SendHealth.h"

#include "settings/FileUtil.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kHeader = "xuediao 发送记录 1";
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr std::int64_t kMsPerDay = 24 * kMsPerHour;
// A signal that comes back at once doubles the rest, up to this many times the set cool-down.
constexpr std::int64_t kMaxCoolDownFactor = 64;

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t daysFromCivil(std::int64_t y, int m, int d)
{
    y -= m <= 2 ? 1 : 0;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const std::int64_t yoe = y - era * 400;
    const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

std::int64_t localAsUtcMs(const LocalDateTime& t)
{
    return (daysFromCivil(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second) * 1000 +
           t.millisecond;
}

std::string_view labelOf(GroupKind kind)
{
    return GroupKinds::info(kind).label;
}

std::string accountWord(GroupKind kind)
{
    switch (kind) {
    case GroupKind::Qq:
        return "QQ号";
    case GroupKind::WeChat:
        return "微信号";
    case GroupKind::MobileTaobao:
        return "手淘号";
    }
    return {};
}

std::string groupText(GroupKind kind, const std::string& group)
{
    return std::string(labelOf(kind)) + "【" + group + "】";
}

} // namespace

// A field of the records file: one line, no tabs.
std::string SendHealth::field(std::string text)
{
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

namespace {

std::optional<std::int64_t> number(std::string_view text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<GroupKind> kindOf(std::string_view text)
{
    const std::optional<std::int64_t> index = number(text);
    if (!index || *index < 0 || *index >= static_cast<std::int64_t>(GroupKinds::kAll.size()))
        return std::nullopt;
    return GroupKinds::kAll[static_cast<std::size_t>(*index)];
}

std::string indexOf(GroupKind kind)
{
    return std::to_string(static_cast<int>(kind));
}

std::vector<std::string_view> splitTabs(std::string_view line)
{
    std::vector<std::string_view> out;
    std::size_t from = 0;
    while (true) {
        const std::size_t tab = line.find('\t', from);
        out.push_back(line.substr(from, tab == std::string_view::npos ? std::string_view::npos : tab - from));
        if (tab == std::string_view::npos)
            return out;
        from = tab + 1;
    }
}

} // namespace

SendHealth::SendHealth(const Clock& clock, ActivityLog& log, const GroupLists* lists,
                       std::filesystem::path file)
    : m_clock(clock), m_log(log), m_lists(lists), m_file(std::move(file))
{
    for (const GroupKind kind : GroupKinds::kAll)
        m_channels[kind].shown.channel = kind;
    m_day = today();
}

std::vector<GroupHealth> SendHealth::groups() const
{
    const std::int64_t now = m_clock.nowMillis();
    const std::string day = today();
    const std::lock_guard lock(m_mutex);
    const auto shown = [&](GroupHealth record) {
        record.cap = m_limits.groupCap;
        if (m_day != day)
            record.sentToday = 0;
        if (record.pausedUntilMs <= now) {
            record.pausedUntilMs = 0;
            record.pauseReason.clear();
        }
        return record;
    };
    std::vector<GroupHealth> out;
    for (const GroupKind kind : GroupKinds::kAll) {
        std::set<std::string> listed;
        if (m_lists != nullptr) {
            for (const GroupEntry& row : m_lists->list(kind).rows()) {
                if (!listed.insert(row.name).second)
                    continue;
                const auto it = m_groups.find({kind, row.name});
                GroupHealth fresh;
                fresh.channel = kind;
                fresh.group = row.name;
                out.push_back(shown(it == m_groups.end() ? fresh : it->second.shown));
            }
        }
        for (const auto& [key, record] : m_groups) {
            if (key.first == kind && !listed.contains(key.second))
                out.push_back(shown(record.shown));
        }
    }
    return out;
}

std::vector<ChannelHealth> SendHealth::channels() const
{
    const std::int64_t now = m_clock.nowMillis();
    const std::string day = today();
    const std::lock_guard lock(m_mutex);
    std::vector<ChannelHealth> out;
    for (const auto& [kind, record] : m_channels) {
        ChannelHealth shown = record.shown;
        shown.cap = m_limits.channelCap;
        if (m_day != day)
            shown.sentToday = 0;
        if (shown.pausedUntilMs <= now) {
            shown.pausedUntilMs = 0;
            shown.pauseReason.clear();
        }
        out.push_back(std::move(shown));
    }
    return out;
}

void SendHealth::resumeChannel(GroupKind channel)
{
    Lines lines;
    {
        const std::lock_guard lock(m_mutex);
        refreshLocked(m_clock.nowMillis(), lines);
        ChannelRecord& record = m_channels[channel];
        if (record.shown.pausedUntilMs != 0) {
            record.shown.pausedUntilMs = 0;
            record.shown.pauseReason.clear();
            record.probation = true;
            lines.push_back(std::string(labelOf(channel)) + "恢复发送（手动）");
        }
    }
    changed(lines);
}

void SendHealth::resumeGroup(GroupKind channel, const std::string& group)
{
    Lines lines;
    {
        const std::lock_guard lock(m_mutex);
        refreshLocked(m_clock.nowMillis(), lines);
        const auto it = m_groups.find({channel, group});
        if (it != m_groups.end() && it->second.shown.pausedUntilMs != 0) {
            it->second.shown.pausedUntilMs = 0;
            it->second.shown.pauseReason.clear();
            it->second.pauseAnnounced = false;
            lines.push_back(groupText(channel, group) + "恢复发送（手动）");
        }
    }
    changed(lines);
}

void SendHealth::addObserver(std::function<void()> observer)
{
    const std::lock_guard lock(m_observerMutex);
    m_observers.push_back(std::move(observer));
}

void SendHealth::showIn(StatusLine& statusLine)
{
    statusLine.setText(StatusLine::Label::Pause, statusText());
    addObserver([this, &statusLine] { statusLine.setText(StatusLine::Label::Pause, statusText()); });
}

void SendHealth::load()
{
    if (m_file.empty())
        return;
    const std::optional<std::string> bytes = FileUtil::readFile(m_file);
    if (!bytes)
        return;
    if (parse(TextUtil::gbkToUtf8(*bytes)))
        return;
    // Keep the damaged file for a look; what it held whole stays in use.
    std::filesystem::path aside = m_file;
    aside += ".bad";
    FileUtil::writeFileAtomic(aside, *bytes);
    m_log.add("发送记录文件 " + m_file.filename().string() + " 已损坏，已另存为 " +
              aside.filename().string() + "，其余记录照常使用");
}

void SendHealth::setLimits(const SendLimits& limits)
{
    bool differs = false;
    {
        const std::lock_guard lock(m_mutex);
        differs = limits.groupCap != m_limits.groupCap || limits.channelCap != m_limits.channelCap;
        m_limits = limits;
    }
    // The limits are the settings' to keep: the views hear of them, the file stays as it is.
    if (differs)
        notify();
}

void SendHealth::setAccount(GroupKind channel, std::string account)
{
    {
        const std::lock_guard lock(m_mutex);
        std::string& shown = m_channels[channel].shown.account;
        if (shown == account)
            return;
        shown = std::move(account);
    }
    changed({""});
}

std::optional<std::string> SendHealth::holdFor(GroupKind channel, const std::string& group,
                                               const std::string& itemId)
{
    Lines lines;
    std::optional<std::string> why;
    {
        const std::int64_t now = m_clock.nowMillis();
        const std::lock_guard lock(m_mutex);
        refreshLocked(now, lines);
        GroupRecord& record = groupLocked(channel, group);
        ChannelRecord& account = m_channels[channel];
        const std::string name = groupText(channel, group);
        if (record.shown.pausedUntilMs != 0) {
            why = "暂停发送到 " + clockTextOf(record.shown.pausedUntilMs);
            if (!std::exchange(record.pauseAnnounced, true))
                lines.push_back(name + *why + "，跳过该群");
        } else if (m_limits.channelCap > 0 && account.shown.sentToday >= m_limits.channelCap) {
            why = "今日已发 " + std::to_string(account.shown.sentToday) + " 条，达到单号每日上限";
            if (!std::exchange(account.capAnnounced, true))
                lines.push_back(std::string(labelOf(channel)) + *why + "，今日不再发送");
        } else if (m_limits.groupCap > 0 && record.shown.sentToday >= m_limits.groupCap) {
            why = "今日已发 " + std::to_string(record.shown.sentToday) + " 条，达到单群每日上限";
            if (!std::exchange(record.capAnnounced, true))
                lines.push_back(name + *why + "，今日不再发送");
        } else if (!itemId.empty() && m_limits.sameProductHours > 0) {
            const auto it = m_products.find({{channel, group}, itemId});
            if (it != m_products.end() && now - it->second < m_limits.sameProductHours * kMsPerHour) {
                why = std::to_string(m_limits.sameProductHours) + " 小时内已发过该商品";
                lines.push_back(name + *why + "，跳过该群");
            }
        }
    }
    changed(lines);
    return why;
}

bool SendHealth::channelPaused(GroupKind channel)
{
    Lines lines;
    bool paused = false;
    {
        const std::lock_guard lock(m_mutex);
        refreshLocked(m_clock.nowMillis(), lines);
        paused = m_channels[channel].shown.pausedUntilMs != 0;
    }
    changed(lines);
    return paused;
}

std::optional<std::int64_t> SendHealth::channelIdleUntil(GroupKind channel,
                                                         const std::vector<std::string>& groups)
{
    Lines lines;
    std::optional<std::int64_t> until;
    {
        const std::int64_t now = m_clock.nowMillis();
        const std::int64_t midnight = now + msUntilMidnight();
        const std::lock_guard lock(m_mutex);
        refreshLocked(now, lines);
        const ChannelRecord& account = m_channels[channel];
        if (account.shown.pausedUntilMs != 0) {
            until = account.shown.pausedUntilMs;
        } else if (m_limits.channelCap > 0 && account.shown.sentToday >= m_limits.channelCap) {
            until = midnight;
        } else if (!groups.empty()) {
            std::int64_t soonest = INT64_MAX;
            for (const std::string& group : groups) {
                const auto it = m_groups.find({channel, group});
                if (it == m_groups.end())
                    return std::nullopt; // never sent to: it can take one now (nothing changed)
                const GroupHealth& shown = it->second.shown;
                if (shown.pausedUntilMs != 0)
                    soonest = std::min(soonest, shown.pausedUntilMs);
                else if (m_limits.groupCap > 0 && shown.sentToday >= m_limits.groupCap)
                    soonest = std::min(soonest, midnight);
                else
                    soonest = 0;
                if (soonest == 0)
                    break;
            }
            if (soonest != 0)
                until = soonest;
        }
    }
    changed(lines);
    return until;
}

void SendHealth::delivered(GroupKind channel, const std::string& group, const std::string& itemId)
{
    Lines lines{""};
    {
        const std::int64_t now = m_clock.nowMillis();
        const std::lock_guard lock(m_mutex);
        refreshLocked(now, lines);
        GroupRecord& record = groupLocked(channel, group);
        record.shown.sentToday += 1;
        record.shown.lastOutcome = std::string(kDelivered);
        record.shown.lastAtMs = now;
        record.failuresInRow = 0;
        record.noFocusInRow = 0;
        ChannelRecord& account = m_channels[channel];
        account.shown.sentToday += 1;
        account.failuresInRow = 0;
        account.failedGroups.clear();
        account.probation = false;
        account.lastCoolDownMs = 0;
        if (!itemId.empty())
            m_products[{{channel, group}, itemId}] = now;
    }
    changed(lines);
}

SendHealth::Effect SendHealth::failed(GroupKind channel, const std::string& group, SendOutcome::Signal signal,
                                      const std::string& why)
{
    using Signal = SendOutcome::Signal;
    Lines lines{""};
    Effect effect = Effect::None;
    {
        const std::int64_t now = m_clock.nowMillis();
        const std::lock_guard lock(m_mutex);
        refreshLocked(now, lines);
        GroupRecord& record = groupLocked(channel, group);
        ChannelRecord& account = m_channels[channel];
        record.shown.lastOutcome = (signal == Signal::TimedOut ? "超时：" : "拒收：") + why;
        record.shown.lastAtMs = now;
        const int n = m_limits.failuresInRow;
        if (signal == Signal::Restricted) {
            pauseChannelLocked(account, now, why, lines);
            effect = Effect::ChannelPaused;
        } else if (signal != Signal::None) {
            account.failuresInRow += 1;
            account.failedGroups.insert(group);
            record.failuresInRow += 1;
            if (signal == Signal::NoFocus)
                record.noFocusInRow += 1;
            else
                record.noFocusInRow = 0;
            if (record.noFocusInRow >= n) {
                pauseChannelLocked(account, now, "群窗口连续 " + std::to_string(n) + " 次无法激活", lines);
                effect = Effect::ChannelPaused;
            } else if (account.failuresInRow >= n && account.failedGroups.size() >= 2) {
                pauseChannelLocked(account, now,
                                   "连续 " + std::to_string(account.failuresInRow) + " 次发送失败（" +
                                       std::to_string(account.failedGroups.size()) + " 个群）",
                                   lines);
                effect = Effect::ChannelPaused;
            } else if (record.failuresInRow >= n) {
                record.failuresInRow = 0;
                record.shown.pausedUntilMs = now + m_limits.coolDownHours * kMsPerHour;
                record.shown.pauseReason = "连续 " + std::to_string(n) + " 次发送失败：" + why;
                record.pauseAnnounced = true;
                lines.push_back(groupText(channel, group) + "连续 " + std::to_string(n) +
                                " 次发送失败，暂停发送到 " + clockTextOf(record.shown.pausedUntilMs));
                effect = Effect::GroupPaused;
            }
        }
    }
    changed(lines);
    return effect;
}

void SendHealth::owe(Owed owed)
{
    Lines lines{""};
    {
        const std::lock_guard lock(m_mutex);
        m_owed.push_back(std::move(owed));
        if (m_owed.size() > kMaxOwed) {
            lines.push_back("待补发的数据超过 " + std::to_string(kMaxOwed) + " 条，最早的一条不再补发");
            m_owed.erase(m_owed.begin());
        }
    }
    changed(lines);
}

std::optional<SendHealth::Owed> SendHealth::takeOwed(GroupKind channel)
{
    if (channelPaused(channel))
        return std::nullopt;
    std::optional<Owed> taken;
    {
        const std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_owed.begin(), m_owed.end(),
                                     [&](const Owed& owed) { return owed.channel == channel; });
        if (it == m_owed.end())
            return std::nullopt;
        taken = std::move(*it);
        m_owed.erase(it);
    }
    changed({""});
    return taken;
}

bool SendHealth::owes(GroupKind channel)
{
    if (channelPaused(channel))
        return false;
    const std::lock_guard lock(m_mutex);
    return std::any_of(m_owed.begin(), m_owed.end(),
                       [&](const Owed& owed) { return owed.channel == channel; });
}

std::string SendHealth::statusText() const
{
    const std::int64_t now = m_clock.nowMillis();
    const std::lock_guard lock(m_mutex);
    std::string out;
    for (const auto& [kind, record] : m_channels) {
        if (record.shown.pausedUntilMs <= now)
            continue;
        if (!out.empty())
            out += "；";
        out += pauseLineLocked(record);
    }
    return out;
}

std::string SendHealth::clockTextOf(std::int64_t ms) const
{
    const std::int64_t offset = localAsUtcMs(m_clock.localNow()) - m_clock.nowMillis();
    // The two readings may straddle a millisecond or two: the zone's offset is whole minutes.
    const std::int64_t roundedOffset = (offset + (offset >= 0 ? 1 : -1) * kMsPerMinute / 2) / kMsPerMinute;
    const std::int64_t minutes = ms / kMsPerMinute + roundedOffset;
    const std::int64_t ofDay = ((minutes % (24 * 60)) + 24 * 60) % (24 * 60);
    return SendLimits::clockText(static_cast<int>(ofDay));
}

std::int64_t SendHealth::msUntilMidnight() const
{
    const LocalDateTime t = m_clock.localNow();
    return kMsPerDay - ((t.hour * 60 + t.minute) * 60 + t.second) * std::int64_t{1000} - t.millisecond;
}

std::string SendHealth::today() const
{
    const LocalDateTime t = m_clock.localNow();
    return std::to_string(t.year) + "-" + std::to_string(t.month) + "-" + std::to_string(t.day);
}

void SendHealth::refreshLocked(std::int64_t now, Lines& lines)
{
    const std::string day = today();
    if (day != m_day) {
        m_day = day;
        for (auto& [key, record] : m_groups) {
            record.shown.sentToday = 0;
            record.capAnnounced = false;
        }
        for (auto& [kind, record] : m_channels) {
            record.shown.sentToday = 0;
            record.capAnnounced = false;
        }
        lines.emplace_back(); // nothing to say, but the records changed
    }
    for (auto& [kind, record] : m_channels) {
        if (record.shown.pausedUntilMs != 0 && record.shown.pausedUntilMs <= now) {
            record.shown.pausedUntilMs = 0;
            record.shown.pauseReason.clear();
            record.probation = true;
            lines.push_back(std::string(labelOf(kind)) + "暂停结束，恢复发送");
        }
    }
    for (auto& [key, record] : m_groups) {
        if (record.shown.pausedUntilMs != 0 && record.shown.pausedUntilMs <= now) {
            record.shown.pausedUntilMs = 0;
            record.shown.pauseReason.clear();
            record.pauseAnnounced = false;
            lines.push_back(groupText(key.first, key.second) + "暂停结束，恢复发送");
        }
    }
    const std::int64_t period = m_limits.sameProductHours * kMsPerHour;
    std::erase_if(m_products, [&](const auto& item) { return now - item.second >= period; });
}

SendHealth::GroupRecord& SendHealth::groupLocked(GroupKind channel, const std::string& group)
{
    GroupRecord& record = m_groups[{channel, group}];
    record.shown.channel = channel;
    record.shown.group = group;
    return record;
}

void SendHealth::pauseChannelLocked(ChannelRecord& channel, std::int64_t now, const std::string& why,
                                    Lines& lines)
{
    const std::int64_t base = m_limits.coolDownHours * kMsPerHour;
    std::int64_t coolDown = base;
    // The first sign after a pause ended, before anything went out again: the account has not
    // recovered, so it rests twice as long.
    if (channel.probation && channel.lastCoolDownMs > 0)
        coolDown = std::min(channel.lastCoolDownMs * 2, base * kMaxCoolDownFactor);
    channel.lastCoolDownMs = coolDown;
    channel.probation = false;
    channel.failuresInRow = 0;
    channel.failedGroups.clear();
    channel.shown.pausedUntilMs = now + coolDown;
    channel.shown.pauseReason = why;
    for (auto& [key, record] : m_groups) {
        if (key.first == channel.shown.channel)
            record.noFocusInRow = 0;
    }
    lines.push_back(pauseLineLocked(channel));
}

std::string SendHealth::pauseLineLocked(const ChannelRecord& channel) const
{
    const GroupKind kind = channel.shown.channel;
    return accountWord(kind) + "可能被风控，" + std::string(labelOf(kind)) + "暂停发送到 " +
           clockTextOf(channel.shown.pausedUntilMs);
}

std::string SendHealth::serializeLocked() const
{
    std::string out = std::string(kHeader) + "\r\n";
    out += "day\t" + m_day + "\r\n";
    for (const auto& [kind, c] : m_channels) {
        out += "channel\t" + indexOf(kind) + "\t" + field(c.shown.account) + "\t" +
               std::to_string(c.shown.sentToday) + "\t" + std::to_string(c.shown.pausedUntilMs) + "\t" +
               field(c.shown.pauseReason) + "\t" + std::to_string(c.lastCoolDownMs) + "\t" +
               (c.probation ? "1" : "0") + "\t" + std::to_string(c.failuresInRow) + "\r\n";
    }
    for (const auto& [key, g] : m_groups) {
        out += "group\t" + indexOf(key.first) + "\t" + field(key.second) + "\t" +
               std::to_string(g.shown.sentToday) + "\t" + field(g.shown.lastOutcome) + "\t" +
               std::to_string(g.shown.lastAtMs) + "\t" + std::to_string(g.shown.pausedUntilMs) + "\t" +
               field(g.shown.pauseReason) + "\t" + std::to_string(g.failuresInRow) + "\t" +
               std::to_string(g.noFocusInRow) + "\r\n";
    }
    for (const Owed& o : m_owed) {
        std::string groups;
        for (const std::string& group : o.groups) {
            if (!groups.empty())
                groups += '\x1f';
            groups += field(group);
        }
        out += "owed\t" + indexOf(o.channel) + "\t" + std::to_string(o.position) + "\t" +
               std::to_string(o.atMs) + "\t" + groups + "\t" + field(o.text) + "\r\n";
    }
    for (const auto& [key, at] : m_products) {
        out += "product\t" + indexOf(key.first.first) + "\t" + field(key.first.second) + "\t" +
               field(key.second) + "\t" + std::to_string(at) + "\r\n";
    }
    return out;
}

bool SendHealth::parse(std::string_view text)
{
    bool whole = true;
    bool first = true;
    const std::lock_guard lock(m_mutex);
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const bool complete = end != std::string_view::npos;
        std::string_view line = text.substr(0, end);
        text.remove_prefix(complete ? end + 1 : text.size());
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first) {
            first = false;
            if (line != kHeader)
                whole = false;
            else
                continue;
        }
        if (!complete) {
            whole = false; // cut off: its last values may be short
            break;
        }
        const std::vector<std::string_view> f = splitTabs(line);
        const std::optional<GroupKind> kind = f.size() > 1 ? kindOf(f[1]) : std::nullopt;
        if (f[0] == "day" && f.size() == 2) {
            m_day = std::string(f[1]);
            continue;
        }
        if (f[0] == "channel" && f.size() == 9 && kind) {
            const auto sent = number(f[3]), until = number(f[4]), coolDown = number(f[6]), row = number(f[8]);
            if (sent && until && coolDown && row) {
                ChannelRecord& c = m_channels[*kind];
                c.shown.account = std::string(f[2]);
                c.shown.sentToday = static_cast<int>(*sent);
                c.shown.pausedUntilMs = *until;
                c.shown.pauseReason = std::string(f[5]);
                c.lastCoolDownMs = *coolDown;
                c.probation = f[7] == "1";
                c.failuresInRow = static_cast<int>(*row);
                continue;
            }
        }
        if (f[0] == "group" && f.size() == 10 && kind) {
            const auto sent = number(f[3]), at = number(f[5]), until = number(f[6]), row = number(f[8]),
                       noFocus = number(f[9]);
            if (sent && at && until && row && noFocus) {
                GroupRecord& g = groupLocked(*kind, std::string(f[2]));
                g.shown.sentToday = static_cast<int>(*sent);
                g.shown.lastOutcome = std::string(f[4]);
                g.shown.lastAtMs = *at;
                g.shown.pausedUntilMs = *until;
                g.shown.pauseReason = std::string(f[7]);
                g.failuresInRow = static_cast<int>(*row);
                g.noFocusInRow = static_cast<int>(*noFocus);
                g.pauseAnnounced = *until != 0;
                continue;
            }
        }
        if (f[0] == "owed" && f.size() == 6 && kind) {
            const auto position = number(f[2]), at = number(f[3]);
            if (position && at && *position >= 0) {
                Owed owed;
                owed.channel = *kind;
                owed.position = static_cast<std::size_t>(*position);
                owed.atMs = *at;
                for (std::string_view rest = f[4]; !rest.empty();) {
                    const std::size_t cut = rest.find('\x1f');
                    owed.groups.emplace_back(rest.substr(0, cut));
                    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
                }
                owed.text = std::string(f[5]);
                m_owed.push_back(std::move(owed));
                continue;
            }
        }
        if (f[0] == "product" && f.size() == 5 && kind) {
            if (const auto at = number(f[4])) {
                m_products[{{*kind, std::string(f[2])}, std::string(f[3])}] = *at;
                continue;
            }
        }
        whole = false;
    }
    return whole;
}

void SendHealth::changed(const Lines& lines)
{
    if (lines.empty())
        return; // nothing changed
    for (const std::string& line : lines) {
        if (!line.empty())
            m_log.add(line);
    }
    save();
    notify();
}

void SendHealth::notify()
{
    const std::lock_guard lock(m_observerMutex);
    for (const auto& observer : m_observers)
        observer();
}

void SendHealth::save()
{
    if (m_file.empty())
        return;
    // One write at a time, each with the records as they are when it begins: a later write never
    // loses to an earlier one.
    const std::lock_guard fileLock(m_fileMutex);
    std::string text;
    {
        const std::lock_guard lock(m_mutex);
        text = serializeLocked();
    }
    FileUtil::writeFileAtomic(m_file, TextUtil::utf8ToGbk(text));
}
