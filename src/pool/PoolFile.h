#pragma once

#include "pool/PoolEntry.h"
#include "settings/ListFile.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The pool's rows at one moment, numbered by the pool's change count, so a save taken on one
// thread and written later on another never overwrites newer rows.
struct PoolSnapshot {
    std::uint64_t generation = 0;
    std::vector<PoolRow> rows;
};

// The pool's list file (config/fsc.qz). Everyone who writes it holds writeMutex, which the
// settings store shares, so that two saves never overlap.
class PoolFile {
public:
    PoolFile(std::filesystem::path path, std::mutex& writeMutex);

    const std::filesystem::path& path() const { return m_path; }

    // The file's bytes; nullopt when it is missing or cannot be read.
    std::optional<std::string> read() const;

    // Replaces the file whole with the snapshot's rows, unless the file already holds the same or
    // later rows (true then too). Must not be called with writeMutex held.
    bool write(const PoolSnapshot& snapshot);
    // Takes the mutex, then the snapshot from take, and writes it: the newest rows, whatever
    // another thread is saving meanwhile.
    bool write(const std::function<PoolSnapshot()>& take);

    // Deletes the file; snapshots up to generation are older than the deletion and are not written.
    void remove(std::uint64_t generation);

    // The file's bytes for rows.
    static std::string encode(const std::vector<PoolRow>& rows);

private:
    bool writeLocked(const PoolSnapshot& snapshot);

    std::filesystem::path m_path;
    std::mutex& m_writeMutex;
    std::optional<std::uint64_t> m_written; // the generation the file holds, once known
};
