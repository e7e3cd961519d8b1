#include "log/ActivityLog.h"

#include <cstdio>

ActivityLog::ActivityLog(const Clock& clock) : m_clock(clock) {}

ActivityLog::ActivityLog(const Clock& clock, StatusLine& statusLine, const SentCounter& sentCounter)
    : m_clock(clock), m_statusLine(&statusLine), m_sentCounter(&sentCounter)
{
}

std::string ActivityLog::formatTime(const LocalDateTime& t)
{
    const int hour12 = t.hour % 12 == 0 ? 12 : t.hour % 12;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d/%d/%d %02d:%02d:%02d", t.year, t.month, t.day, hour12, t.minute,
                  t.second);
    return buf;
}

void ActivityLog::add(std::string_view text)
{
    std::lock_guard lock(m_mutex);
    // The time is taken under the lock so that the rows stay in time order.
    LogChange change;
    change.row = {formatTime(m_clock.localNow()), std::string(text)};
    m_rows.push_back(change.row);
    if (m_statusLine != nullptr) {
        m_statusLine->setSentCount(m_sentCounter->value());
    }
    if (m_rows.size() >= kMaxRows) {
        m_rows.clear();
        change.cleared = true;
        change.row.text = std::string(kCleanupText);
        m_rows.push_back(change.row);
    }
    for (const auto& observer : m_observers) {
        observer(change);
    }
}

std::vector<LogRow> ActivityLog::rows() const
{
    std::lock_guard lock(m_mutex);
    return {m_rows.rbegin(), m_rows.rend()};
}

std::size_t ActivityLog::size() const
{
    std::lock_guard lock(m_mutex);
    return m_rows.size();
}

void ActivityLog::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
}

std::vector<LogRow> ActivityLog::follow(Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
    return m_rows;
}
