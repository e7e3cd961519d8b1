#pragma once

#include "channels/GroupEntry.h"
#include "channels/GroupKind.h"

#include <cstddef>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The groups that an entry a stop cut off between its groups has already reached (or may have),
// so that the next take of the entry goes only to the others. With a file the records outlive a
// restart: the entry waits again in the pool, and its record is found by its text. Records
// hold digests only, no group names or deal texts.
class PostingProgress {
public:
    static constexpr std::size_t kMaxRecords = 200;

    struct Record {
        std::size_t position = 0; // the take's number in the posted-item memory
        std::set<std::string> served;
    };

    static std::string entryKey(std::string_view entryText);
    static std::string groupKey(GroupKind kind, const GroupEntry& group);

    // Reads the records the file holds; from now on every change is written there, whole. A line
    // that cannot be read is left out.
    void keepIn(std::filesystem::path file);

    std::optional<Record> find(const std::string& entryKey) const;
    void put(const std::string& entryKey, Record record);
    void erase(const std::string& entryKey);

private:
    void writeLocked() const;

    mutable std::mutex m_mutex;
    std::filesystem::path m_file;
    std::vector<std::pair<std::string, Record>> m_records; // oldest first
};
