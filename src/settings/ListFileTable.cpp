#include "settings/ListFileTable.h"

#include "settings/FastGbk.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <cstring>

namespace ListFile {
namespace {

// The smallest record: kind byte, four numbers, no text, two end bytes.
constexpr std::size_t kMinRecordSize = 1 + 16 + 2;

} // namespace

Table::Table(std::size_t byteCount, std::size_t columns) : m_columns(columns)
{
    // Room for every cell on the fast path (1.5 times the GBK bytes plus a little per cell), so
    // only text the converter expands further makes the block grow. Untouched room costs nothing.
    const std::size_t maxCells = byteCount / kMinRecordSize + 1;
    m_textCapacity = byteCount + byteCount / 2 + 2 * maxCells;
    m_text = std::make_unique_for_overwrite<char[]>(m_textCapacity);
    m_cellEnds.reserve(maxCells + 1);
    m_rowStarts.reserve(maxCells / std::max<std::size_t>(columns, 1) + 2);
}

std::string_view Table::cell(std::size_t r, std::size_t c) const
{
    const std::size_t i = m_rowStarts[r] + c;
    return {m_text.get() + m_cellEnds[i], m_cellEnds[i + 1] - m_cellEnds[i]};
}

Row Table::row(std::size_t r) const
{
    Row cells;
    cells.reserve(cellCount(r));
    for (std::size_t c = 0; c < cellCount(r); ++c) {
        cells.emplace_back(cell(r, c));
    }
    return cells;
}

void Table::startRow()
{
    if (m_open) {
        // A short row inside the data: keep its cells and give it the missing ones.
        padOpenRow();
        m_rowStarts.push_back(m_cellEnds.size() - 1);
    }
    m_open = true;
}

void Table::padOpenRow()
{
    while (m_cellEnds.size() - 1 - m_rowStarts.back() < m_columns) {
        m_cellEnds.push_back(m_textSize);
    }
}

void Table::addCell(std::string_view gbk)
{
    char* end = FastGbk::toUtf8At(gbk, room(FastGbk::utf8Room(gbk.size())));
    if (!end) {
        const std::string utf8 = TextUtil::gbkToUtf8(gbk);
        end = room(utf8.size());
        std::memcpy(end, utf8.data(), utf8.size());
        end += utf8.size();
    }
    m_textSize = static_cast<std::size_t>(end - m_text.get());
    m_cellEnds.push_back(m_textSize);
}

void Table::finish()
{
    if (!m_open) {
        return;
    }
    m_open = false;
    // The last row may have been cut short; it counts only when all its cells are there.
    if (m_cellEnds.size() - 1 - m_rowStarts.back() >= m_columns) {
        m_rowStarts.push_back(m_cellEnds.size() - 1);
        return;
    }
    m_cellEnds.resize(m_rowStarts.back() + 1);
    m_textSize = m_cellEnds.back();
    m_damaged = true;
}

char* Table::room(std::size_t size)
{
    if (m_textCapacity - m_textSize < size) {
        const std::size_t capacity = std::max(2 * m_textCapacity, m_textSize + size);
        auto text = std::make_unique_for_overwrite<char[]>(capacity);
        std::memcpy(text.get(), m_text.get(), m_textSize);
        m_text = std::move(text);
        m_textCapacity = capacity;
    }
    return m_text.get() + m_textSize;
}

} // namespace ListFile
