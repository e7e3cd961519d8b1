#include "settings/ListFile.h"

#include "settings/FastGbk.h"
#include "settings/FileUtil.h"

#include <algorithm>
#include <cstdint>
#include <optional>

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
    // A zero byte would end the cell early; the format has no way to hold one.
    for (const char c : FastGbk::fromUtf8(text)) {
        if (c != '\0') {
            out += c;
        }
    }
    out += '\0';
    out += '\0';
}

struct Record {
    bool startsRow = false;
    std::string text;
};

// Reads one record at pos; nullopt when the data ends or breaks inside it.
std::optional<Record> readRecord(std::string_view bytes, std::size_t& pos)
{
    if (pos >= bytes.size() || (bytes[pos] != kRowStart && bytes[pos] != kNextCell)) {
        return std::nullopt;
    }
    Record rec;
    rec.startsRow = bytes[pos] == kRowStart;
    const std::size_t textStart = pos + 1 + kNumbersSize;
    if (textStart > bytes.size()) {
        return std::nullopt;
    }
    const std::size_t end = bytes.find('\0', textStart);
    if (end == std::string_view::npos || end + 1 >= bytes.size() || bytes[end + 1] != '\0') {
        return std::nullopt;
    }
    rec.text = FastGbk::toUtf8(bytes.substr(textStart, end - textStart));
    pos = end + 2;
    return rec;
}

} // namespace

std::string encode(const std::vector<Row>& rows, std::size_t columns)
{
    std::string out;
    for (const Row& row : rows) {
        for (std::size_t c = 0; c < columns; ++c) {
            appendRecord(out, c == 0, c < row.size() ? std::string_view(row[c]) : std::string_view{});
        }
    }
    return out;
}

std::vector<Row> decode(std::string_view bytes, std::size_t columns)
{
    std::vector<Row> rows;
    Row current;
    bool open = false;
    std::size_t pos = 0;
    while (auto rec = readRecord(bytes, pos)) {
        if (rec->startsRow || !open) {
            if (open) {
                // A short row inside the data: keep its cells and give it the missing ones.
                current.resize(std::max(current.size(), columns));
                rows.push_back(std::move(current));
            }
            current = Row();
            current.reserve(columns);
            open = true;
        }
        current.push_back(std::move(rec->text));
    }
    // The last row may have been cut short; it counts only when all its cells are there.
    if (open && current.size() >= columns) {
        rows.push_back(std::move(current));
    }
    return rows;
}

std::vector<Row> read(const std::filesystem::path& path, std::size_t columns)
{
    const auto bytes = FileUtil::readFile(path);
    return bytes ? decode(*bytes, columns) : std::vector<Row>{};
}

bool write(const std::filesystem::path& path, const std::vector<Row>& rows, std::size_t columns)
{
    return FileUtil::writeFileAtomic(path, encode(rows, columns));
}

} // namespace ListFile
