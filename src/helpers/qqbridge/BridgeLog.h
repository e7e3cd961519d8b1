#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>

// The bridge's own log: time-stamped lines on stderr and in a file of its package folder. A file
// that grows past kMaxBytes is moved aside to "<name>.1" and started anew.
class BridgeLog {
public:
    static constexpr std::size_t kMaxBytes = 1024 * 1024;

    // An empty path: stderr only.
    explicit BridgeLog(std::filesystem::path file);
    ~BridgeLog();
    BridgeLog(const BridgeLog&) = delete;
    BridgeLog& operator=(const BridgeLog&) = delete;

    void add(const std::string& line);

private:
    void open();

    std::filesystem::path m_path;
    std::FILE* m_file = nullptr;
    std::size_t m_size = 0;
};
