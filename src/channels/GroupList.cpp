#include "channels/GroupList.h"

#include <algorithm>
#include <array>

namespace {

// The columns in file order.
constexpr std::array<std::string GroupEntry::*, 5> kColumns = {
    &GroupEntry::sequence, &GroupEntry::name, &GroupEntry::pid, &GroupEntry::tail, &GroupEntry::groupId};

// A QQ row carries the group number the bot gave after its file columns, when it has one.
constexpr std::size_t kQqNumberCell = 4;

} // namespace

GroupList::GroupList(GroupKind kind) : m_kind(kind) {}

std::vector<GroupEntry> GroupList::rows() const
{
    std::lock_guard lock(m_mutex);
    return m_rows;
}

std::size_t GroupList::size() const
{
    std::lock_guard lock(m_mutex);
    return m_rows.size();
}

std::optional<GroupEntry> GroupList::at(std::size_t row) const
{
    std::lock_guard lock(m_mutex);
    if (row >= m_rows.size())
        return std::nullopt;
    return m_rows[row];
}

std::optional<std::size_t> GroupList::indexOf(std::uint64_t id) const
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_rows.begin(), m_rows.end(), [id](const GroupEntry& e) { return e.id == id; });
    if (it == m_rows.end())
        return std::nullopt;
    return static_cast<std::size_t>(it - m_rows.begin());
}

GroupEntry GroupList::append(const std::string& name, const std::string& groupId)
{
    std::lock_guard lock(m_mutex);
    GroupEntry entry;
    entry.sequence = std::to_string(m_rows.size() + 1);
    entry.name = name;
    entry.groupId = groupId;
    entry.id = m_nextId++;
    m_rows.push_back(entry);
    notify(GroupListChange::Type::Inserted, m_rows.size() - 1);
    return entry;
}

bool GroupList::removeAt(std::size_t row)
{
    std::lock_guard lock(m_mutex);
    if (row >= m_rows.size())
        return false;
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(row));
    notify(GroupListChange::Type::Removed, row);
    return true;
}

void GroupList::clear()
{
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    notify(GroupListChange::Type::Reset);
}

bool GroupList::setPid(std::size_t row, const std::string& pid)
{
    return update(row, &GroupEntry::pid, pid);
}

bool GroupList::setTail(std::size_t row, const std::string& tail)
{
    return update(row, &GroupEntry::tail, tail);
}

bool GroupList::update(std::size_t row, std::string GroupEntry::*column, const std::string& value)
{
    std::lock_guard lock(m_mutex);
    if (row >= m_rows.size())
        return false;
    m_rows[row].*column = value;
    notify(GroupListChange::Type::Updated, row);
    return true;
}

std::vector<ListFile::Row> GroupList::toRows() const
{
    const std::size_t columns = GroupKinds::info(m_kind).columns;
    std::lock_guard lock(m_mutex);
    std::vector<ListFile::Row> rows;
    rows.reserve(m_rows.size());
    for (const GroupEntry& entry : m_rows) {
        ListFile::Row row;
        for (std::size_t c = 0; c < columns; ++c)
            row.push_back(entry.*kColumns[c]);
        if (m_kind == GroupKind::Qq && !entry.number.empty())
            row.push_back(entry.number);
        rows.push_back(std::move(row));
    }
    return rows;
}

void GroupList::replaceRows(const std::vector<ListFile::Row>& rows)
{
    const std::size_t columns = GroupKinds::info(m_kind).columns;
    std::lock_guard lock(m_mutex);
    m_rows.clear();
    for (const ListFile::Row& row : rows) {
        GroupEntry entry;
        for (std::size_t c = 0; c < columns && c < row.size(); ++c)
            entry.*kColumns[c] = row[c];
        if (m_kind == GroupKind::Qq && row.size() > kQqNumberCell)
            entry.number = row[kQqNumberCell];
        entry.id = m_nextId++;
        m_rows.push_back(std::move(entry));
    }
    notify(GroupListChange::Type::Reset);
}

void GroupList::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    m_observers.push_back(std::move(observer));
}

void GroupList::notify(GroupListChange::Type type, std::size_t row)
{
    for (const Observer& observer : m_observers)
        observer({type, row});
}
