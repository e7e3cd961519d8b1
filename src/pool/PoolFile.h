#pragma once

#include "settings/ListFile.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

// The pool's list file (config/fsc.qz). Everyone who writes it holds writeMutex, which the
// settings store shares, so that two saves never overlap.
class PoolFile {
public:
    PoolFile(std::filesystem::path path, std::mutex& writeMutex);

    const std::filesystem::path& path() const { return m_path; }

    // The file's bytes; nullopt when it is missing or cannot be read.
    std::optional<std::string> read() const;

    // Takes the mutex, then the rows from snapshot, and replaces the file whole. Taking the rows
    // under the mutex means the last save to finish wrote the newest rows. Must not be called
    // with writeMutex held.
    using Snapshot = std::function<std::vector<ListFile::Row>()>;
    bool write(const Snapshot& snapshot);

    void remove();

private:
    std::filesystem::path m_path;
    std::mutex& m_writeMutex;
};
