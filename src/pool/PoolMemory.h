#pragma once

#include "pool/RecordIndex.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The memory files of cache/cf that keep an item from being queued or posted twice in one
// session. The files are GBK text made of CR LF separated records. Lookups compare whole records
// through an index of the text kept in memory, so they stay fast and small with 100 000 records;
// every change rewrites the file whole.
class PoolMemory {
public:
    enum class File {
        SentItems,         // cf.qz: every item id posted, each preceded by CR LF
        PostingPositions,  // pd.qz: position "-" item id for every posting, each preceded by CR LF
        CloudTaken,        // yd.qz: item ids taken from the cloud and search sources
        SelfSelectedTaken, // zx.qz: item ids taken from the self-selected source
    };
    static constexpr std::size_t kFileCount = 4;

    explicit PoolMemory(std::filesystem::path folder);

    static std::string_view fileName(File file);
    std::filesystem::path path(File file) const;

    // True when the item was posted before by another entry: its id is recorded, but not for
    // this entry's pool position.
    bool isDuplicate(std::string_view itemId, std::size_t position) const;
    // Records that the entry at position posted the item.
    void recordPosted(std::string_view itemId, std::size_t position);
    // The highest position pd.qz names; 0 when none.
    std::size_t highestPosition() const;

    // Whether record is one of the file's records.
    bool contains(File file, std::string_view record) const;
    // Adds record followed by CR LF (the form of yd.qz and zx.qz).
    void appendRecord(File file, std::string_view record);
    // Adds each record the file does not hold yet, in one write: what a run took in adds to the
    // file as it is now, so two runs that overlap keep each other's records.
    void mergeRecords(File file, const std::vector<std::string>& records);
    std::string text(File file) const;
    void replace(File file, std::string text);
    void remove(std::initializer_list<File> files);
    // Forgets what was read, so the files are read again on next use (after others deleted them).
    void reload();

private:
    struct Memo {
        bool loaded = false;
        std::string text; // UTF-8
        RecordIndex records;
    };

    Memo& memoLocked(File file) const;
    void writeLocked(File file, const Memo& memo) const;
    // Appends record to the memo's text, with its CR LF before or after it, and indexes it.
    static void appendLocked(Memo& memo, std::string_view record, bool crLfFirst);

    std::filesystem::path m_folder;
    mutable std::mutex m_mutex;
    mutable std::array<Memo, kFileCount> m_memos;
};
