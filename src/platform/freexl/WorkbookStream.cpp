/*
 * Turns a WorkbookRead into one flat byte string and back, so that a child process can hand its
 * result to its parent through a pipe. Encoding writes outcome, detail and sheet count, then for
 * each sheet its name, row count and rows of cells. Decoding walks the same order with one cursor,
 * so a change to either side needs the matching change in the other. A cut-off or malformed answer
 * gives nullopt, never a partial workbook.
 */
#include "platform/freexl/WorkbookStream.h"

#include <cstdint>
#include <cstring>

namespace {

void putCount(std::string& out, std::size_t value)
{
    // Sizes must fit in 32 bits. The bytes keep the machine's own order, which suits two processes
    // on one machine but not a stored file.
    const auto v = static_cast<std::uint32_t>(value);
    char bytes[4];
    std::memcpy(bytes, &v, sizeof bytes);
    out.append(bytes, sizeof bytes);
}

void putText(std::string& out, const std::string& text)
{
    putCount(out, text.size());
    out += text;
}

// Reads what encode() wrote; every count is checked against the bytes that are left.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : m_rest(bytes) {}

    bool count(std::uint32_t& value)
    {
        if (m_rest.size() < sizeof value) {
            return false;
        }
        std::memcpy(&value, m_rest.data(), sizeof value);
        m_rest.remove_prefix(sizeof value);
        return true;
    }
    // A count of items, each at least minItemBytes long.
    bool items(std::uint32_t& value, std::size_t minItemBytes)
    {
        // Dividing avoids overflow and bounds the caller's resize: with 20 bytes left and 4-byte
        // items, a count of 6 is refused.
        return count(value) && value <= m_rest.size() / minItemBytes;
    }
    bool text(std::string& value)
    {
        std::uint32_t length = 0;
        if (!count(length) || length > m_rest.size()) {
            return false;
        }
        value.assign(m_rest.substr(0, length));
        m_rest.remove_prefix(length);
        return true;
    }
    bool atEnd() const { return m_rest.empty(); }

private:
    std::string_view m_rest;
};

constexpr std::size_t kCountBytes = 4;

} // namespace

std::string WorkbookStream::encode(const WorkbookRead& read)
{
    std::string out;
    putCount(out, static_cast<std::size_t>(read.outcome));
    putText(out, read.detail);
    putCount(out, read.sheets.size());
    for (const Worksheet& sheet : read.sheets) {
        putText(out, sheet.name);
        putCount(out, sheet.rows.size());
        for (const auto& row : sheet.rows) {
            putCount(out, row.size());
            for (const std::string& cell : row) {
                putText(out, cell);
            }
        }
    }
    return out;
}

std::optional<WorkbookRead> WorkbookStream::decode(std::string_view bytes)
{
    Cursor in(bytes);
    WorkbookRead read;
    std::uint32_t outcome = 0;
    std::uint32_t sheets = 0;
    // An empty sheet still takes 8 bytes: its name's length and its row count.
    if (!in.count(outcome) || outcome > static_cast<std::uint32_t>(WorkbookRead::Outcome::Stopped) ||
        !in.text(read.detail) || !in.items(sheets, 2 * kCountBytes)) {
        return std::nullopt;
    }
    read.outcome = static_cast<WorkbookRead::Outcome>(outcome);
    read.sheets.resize(sheets);
    for (Worksheet& sheet : read.sheets) {
        std::uint32_t rows = 0;
        if (!in.text(sheet.name) || !in.items(rows, kCountBytes)) {
            return std::nullopt;
        }
        sheet.rows.resize(rows);
        for (auto& row : sheet.rows) {
            std::uint32_t cells = 0;
            if (!in.items(cells, kCountBytes)) {
                return std::nullopt;
            }
            row.resize(cells);
            for (std::string& cell : row) {
                if (!in.text(cell)) {
                    return std::nullopt;
                }
            }
        }
    }
    // Leftover bytes mean the counts did not describe the whole answer.
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return read;
}
