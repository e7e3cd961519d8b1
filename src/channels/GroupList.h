#pragma once

#include "channels/GroupEntry.h"
#include "channels/GroupKind.h"
#include "settings/ListFile.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// What one edit did to a list, for the views.
struct GroupListChange {
    enum class Type { Reset, Inserted, Removed, Updated };
    Type type = Type::Reset;
    std::size_t row = 0; // the row inserted, removed or updated (Reset: unused)
};

// One channel's group list. The send engine walks it from a worker while the page edits it, so
// every call is one step under the list's lock and reads return copies.
class GroupList {
public:
    explicit GroupList(GroupKind kind);

    GroupKind kind() const { return m_kind; }
    std::vector<GroupEntry> rows() const;
    std::size_t size() const;
    std::optional<GroupEntry> at(std::size_t row) const;
    // The row's position, found by its id; nullopt once it was deleted.
    std::optional<std::size_t> indexOf(std::uint64_t id) const;

    // Appends a row numbered with the new row count; returns it.
    GroupEntry append(const std::string& name, const std::string& groupId = {});
    // False when row is out of range.
    bool removeAt(std::size_t row);
    void clear();
    bool setPid(std::size_t row, const std::string& pid);
    bool setTail(std::size_t row, const std::string& tail);

    // The list file's rows (columns as GroupKinds::info(kind).columns) and back. Replacing keeps
    // the sequence numbers as they were saved. A QQ row's group number, when it has one, is one
    // cell more after the file's columns.
    std::vector<ListFile::Row> toRows() const;
    void replaceRows(const std::vector<ListFile::Row>& rows);

    // Observers run under the list's lock in the editing thread: keep them short and never call
    // back into the list (a view posts the change to its own thread and reads rows() there).
    using Observer = std::function<void(const GroupListChange&)>;
    void addObserver(Observer observer);

private:
    void notify(GroupListChange::Type type, std::size_t row = 0);
    bool update(std::size_t row, std::string GroupEntry::*column, const std::string& value);

    const GroupKind m_kind;
    mutable std::mutex m_mutex;
    std::vector<GroupEntry> m_rows;
    std::uint64_t m_nextId = 1;
    std::vector<Observer> m_observers;
};
