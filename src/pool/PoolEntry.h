#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Identifies a pool row for as long as it lives, whatever is inserted or deleted around it.
using EntryId = std::uint64_t;

enum class PoolColumn { Status, Images, Text, Source, Kind };

// One row of the send pool.
struct PoolEntry {
    static constexpr std::size_t kColumns = 5;
    static constexpr std::string_view kWaiting = "未发";
    static constexpr std::string_view kSent = "已发";
    static constexpr std::string_view kLinked = "有链文案";   // the text carries links to convert
    static constexpr std::string_view kUnlinked = "无链文案"; // the text carries none

    EntryId id = 0;
    std::string status; // "状态"
    std::string images; // "主图": one picture a line (CR LF), URLs or local paths
    std::string text;   // "商品信息": the deal's message text
    std::string source; // "数据来源"
    std::string kind;   // "数据类型"

    const std::string& column(PoolColumn which) const;
    std::string& column(PoolColumn which);
    bool isSent() const { return status == kSent; }

    friend bool operator==(const PoolEntry&, const PoolEntry&) = default;
};

// A row as the pool shares it with its views and saves: never changed once made (a change makes
// a new row), so every holder reads it without a lock and a hundred thousand rows live once.
using PoolRow = std::shared_ptr<const PoolEntry>;
