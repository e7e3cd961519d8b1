#include "settings/ListFile.h"

#include "settings/FastGbk.h"
#include "settings/FileUtil.h"

#include <cstdint>
#include <cstring>

namespace ListFile {
namespace {

constexpr char kRowStart = 0x00;
constexpr char kNextCell = 0x01;
constexpr std::size_t kNumbersSize = 4 * 4;

void appendInt32(std::string& out, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) {
        out += static_cast<char>((v >> shift) & 0xFF);
    }
}

// The list's neutral numbers: no image, no state image, no indent, no value.
void appendRecord(std::string& out, bool first, std::string_view text)
{
    out += first ? kRowStart : kNextCell;
    appendInt32(out, -1);
    appendInt32(out, first ? 0 : -1);
    appendInt32(out, 0);
    appendInt32(out, 0);
    const std::string gbk = FastGbk::fromUtf8(text);
    // A zero byte would end the cell early; the format has no way to hold one.
    if (gbk.find('\0') == std::string::npos) {
        out += gbk;
    } else {
        for (const char c : gbk) {
            if (c != '\0') {
                out += c;
            }
        }
    }
    out += '\0';
    out += '\0';
}

} // namespace

void appendRow(std::string& out, std::span<const std::string_view> cells, std::size_t columns)
{
    for (std::size_t c = 0; c < columns; ++c) {
        appendRecord(out, c == 0, c < cells.size() ? cells[c] : std::string_view{});
    }
}

std::string encode(const std::vector<Row>& rows, std::size_t columns)
{
    std::string out;
    std::vector<std::string_view> cells;
    for (const Row& row : rows) {
        cells.assign(row.begin(), row.end());
        appendRow(out, cells, columns);
    }
    return out;
}

Table decodeTable(std::string_view bytes, std::size_t columns)
{
    Table table(bytes.size(), columns);
    const char* const data = bytes.data();
    const std::size_t size = bytes.size();
    std::size_t pos = 0;
    // Record by record until the data ends or breaks.
    while (pos < size && (data[pos] == kRowStart || data[pos] == kNextCell)) {
        const bool startsRow = data[pos] == kRowStart;
        const std::size_t textStart = pos + 1 + kNumbersSize;
        if (textStart > size) {
            break;
        }
        const void* zero = std::memchr(data + textStart, '\0', size - textStart);
        if (!zero) {
            break;
        }
        const auto end = static_cast<std::size_t>(static_cast<const char*>(zero) - data);
        if (end + 1 >= size || data[end + 1] != '\0') {
            break;
        }
        if (startsRow || !table.m_open) {
            table.startRow();
        }
        table.addCell(bytes.substr(textStart, end - textStart));
        pos = end + 2;
    }
    table.finish();
    table.m_damaged = table.m_damaged || pos < size;
    return table;
}

std::vector<Row> decode(std::string_view bytes, std::size_t columns)
{
    const Table table = decodeTable(bytes, columns);
    std::vector<Row> rows;
    rows.reserve(table.rows());
    for (std::size_t r = 0; r < table.rows(); ++r) {
        rows.push_back(table.row(r));
    }
    return rows;
}

std::vector<Row> read(const std::filesystem::path& path, std::size_t columns)
{
    const auto bytes = FileUtil::readFile(path);
    return bytes ? decode(*bytes, columns) : std::vector<Row>{};
}

std::filesystem::path damagedCopyPath(const std::filesystem::path& path)
{
    std::filesystem::path copy = path;
    copy += ".damaged";
    return copy;
}

bool keepDamagedCopy(const std::filesystem::path& path, std::string_view bytes)
{
    return FileUtil::writeFileAtomic(damagedCopyPath(path), bytes);
}

bool write(const std::filesystem::path& path, const std::vector<Row>& rows, std::size_t columns)
{
    return FileUtil::writeFileAtomic(path, encode(rows, columns));
}

} // namespace ListFile
