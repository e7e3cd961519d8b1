#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace ListFile {

using Row = std::vector<std::string>; // cell texts, UTF-8

class Table;
Table decodeTable(std::string_view bytes, std::size_t columns);

// A decoded list file held as one block of UTF-8 text, every cell's text back to back, so a
// hundred thousand rows cost a few allocations instead of one per cell. Cells are views into the
// table and live as long as it does.
class Table {
public:
    Table() = default;

    std::size_t rows() const { return m_rowStarts.empty() ? 0 : m_rowStarts.size() - 1; }
    // The column count asked for; every row has at least this many cells.
    std::size_t columns() const { return m_columns; }
    // Cells of row r: columns() or more (a row may carry cells beyond the columns).
    std::size_t cellCount(std::size_t r) const { return m_rowStarts[r + 1] - m_rowStarts[r]; }
    // Requires c < cellCount(r).
    std::string_view cell(std::size_t r, std::size_t c) const;
    Row row(std::size_t r) const;
    // The data broke off or ended inside a row: the rows before the damage are all there is.
    bool damaged() const { return m_damaged; }

private:
    friend Table decodeTable(std::string_view bytes, std::size_t columns);

    Table(std::size_t byteCount, std::size_t columns);
    void startRow();
    // Appends one cell's GBK text, converted.
    void addCell(std::string_view gbk);
    // Closes the last row: dropped when it has fewer than columns cells, else kept.
    void finish();
    void padOpenRow();
    char* room(std::size_t size);

    std::size_t m_columns = 0;
    std::unique_ptr<char[]> m_text;
    std::size_t m_textSize = 0;
    std::size_t m_textCapacity = 0;
    // Cell i's text is [m_cellEnds[i], m_cellEnds[i + 1]); row r's cells are
    // [m_rowStarts[r], m_rowStarts[r + 1]).
    std::vector<std::size_t> m_cellEnds{0};
    std::vector<std::size_t> m_rowStarts{0};
    bool m_open = false;
    bool m_damaged = false;
};

} // namespace ListFile
