#pragma once

#include "settings/ListFile.h"

#include <filesystem>
#include <functional>
#include <mutex>
#include <vector>

// The one way to write the send pool's list file. The send engine (after every entry) and the
// settings save both write it; taking the rows and writing them is one step under one lock, so
// the two writers never interleave and the newest rows are always the ones written last.
class PoolFileWriter {
public:
    static constexpr std::size_t kColumns = 5; // 状态, 主图, 商品信息, 数据来源, 数据类型

    explicit PoolFileWriter(std::filesystem::path file);

    // rows() runs under the writer's lock: it may take the pool's own lock, but the pool must not
    // call write() while holding it. False when the file could not be written (the old one stays).
    bool write(const std::function<std::vector<ListFile::Row>()>& rows);
    std::vector<ListFile::Row> read() const;
    const std::filesystem::path& path() const { return m_file; }

private:
    std::filesystem::path m_file;
    mutable std::mutex m_mutex;
};
