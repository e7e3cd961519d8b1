#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A row of the send pool as the send engine took it: the row's stable id and the number the
// posted-item memory knows this take of it by.
struct PoolRowRef {
    std::uint64_t id = 0;
    std::size_t position = 0;
};

// The columns preparing an entry reads.
struct PoolRowColumns {
    std::string pictures; // one picture a line: a URL or a local path
    std::string text;
    std::string source;
    std::string kind; // "有链文案" or "无链文案"
};

// What preparing an entry needs from the send pool. The pool builds on this module, so it
// provides the implementation (SendPoolRows).
class PoolRows {
public:
    virtual ~PoolRows() = default;
    // nullopt when the row is gone.
    virtual std::optional<PoolRowColumns> columns(std::uint64_t id) const = 0;
    virtual void setPictures(std::uint64_t id, std::string pictures) = 0;
    // The posted-item memory: whether another entry posted the item.
    virtual bool isDuplicate(std::string_view itemId, std::size_t position) const = 0;
};
