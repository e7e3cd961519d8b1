#pragma once

#include "settings/ListFileTable.h"

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The binary row format of the list files (group lists, plans, the send pool). Every row is one
// record per column: a kind byte (0x00 starts a row, 0x01 continues it), four little-endian
// int32 (image, state image, indent, value), the cell text in GBK and two zero bytes. No header,
// no count, no terminator.
namespace ListFile {

// The bytes a record takes besides its text.
inline constexpr std::size_t kRecordOverhead = 1 + 4 * 4 + 2;

// Rows with fewer cells than columns are padded; extra cells are not written.
std::string encode(const std::vector<Row>& rows, std::size_t columns);
// One row of encode, appended to out.
void appendRow(std::string& out, std::span<const std::string_view> cells, std::size_t columns);
// Every complete row, in order, each with at least columns cells (a short row inside the data is
// padded with empty cells). A truncated or malformed file yields the rows before the damage; a
// row with fewer than columns cells at the end of the data counts as truncated.
std::vector<Row> decode(std::string_view bytes, std::size_t columns);
// The same rows as decode, as one table: for large files, where a string per cell costs more
// than the parsing.
Table decodeTable(std::string_view bytes, std::size_t columns);

// A missing or unreadable file reads as no rows.
std::vector<Row> read(const std::filesystem::path& path, std::size_t columns);

// The next save replaces a damaged file with the rows that could be read, so its bytes are kept
// aside first, as "<file name>.damaged" beside it. True when the copy was written.
bool keepDamagedCopy(const std::filesystem::path& path, std::string_view bytes);
std::filesystem::path damagedCopyPath(const std::filesystem::path& path);
bool write(const std::filesystem::path& path, const std::vector<Row>& rows, std::size_t columns);

} // namespace ListFile
