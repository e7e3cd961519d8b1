#include "settings/FastGbk.h"
#include "settings/GroupNumberFile.h"
#include "settings/ListFile.h"
#include "settings/ListFileReference.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

// The table's cells, row by row, must be exactly the rows decode and the plain parser give.
void checkTable(std::string_view bytes, std::size_t columns, const std::vector<ListFile::Row>& rows)
{
    if (referenceDecode(bytes, columns) != rows) {
        std::abort();
    }
    const ListFile::Table table = ListFile::decodeTable(bytes, columns);
    if (table.rows() != rows.size()) {
        std::abort();
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        if (table.cellCount(r) != rows[r].size() || table.row(r) != rows[r]) {
            std::abort();
        }
        for (std::size_t c = 0; c < rows[r].size(); ++c) {
            if (table.cell(r, c) != rows[r][c]) {
                std::abort();
            }
        }
    }
}

// The same bytes as a QQ group list and as its group-number file: the numbers change no cell of
// the list, each is a group number, every side row is accounted for, and the numbers written back
// out find the same rows again.
void checkGroupNumbers(std::string_view bytes)
{
    const std::vector<ListFile::Row> list = ListFile::decode(bytes, 4);
    const std::vector<ListFile::Row> side = ListFile::decode(bytes, GroupNumberFile::kColumns);
    std::vector<ListFile::Row> numbered = list;
    const GroupNumberFile::Attached attached = GroupNumberFile::attach(numbered, side);
    if (attached.numbered + attached.unmatched + attached.invalid != side.size() ||
        numbered.size() != list.size()) {
        std::abort();
    }
    for (std::size_t r = 0; r < list.size(); ++r) {
        if (!std::equal(list[r].begin(), list[r].begin() + 4, numbered[r].begin())) {
            std::abort();
        }
        if (numbered[r].size() > GroupNumberFile::kNumberCell &&
            !GroupNumberFile::isGroupNumber(numbered[r][GroupNumberFile::kNumberCell])) {
            std::abort();
        }
    }
    std::vector<ListFile::Row> again = list;
    GroupNumberFile::attach(again, GroupNumberFile::sideRows(numbered));
    if (again != numbered) {
        std::abort();
    }
}

} // namespace

// Any bytes decode without crashing into full rows, as the plain parser reads them, in both forms;
// what was decoded survives a round trip, and the cached code-page tables agree with the converter
// they cache.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::size_t columns = 1 + data[0] % 6;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (FastGbk::toUtf8(bytes) != TextUtil::gbkToUtf8(bytes)) {
        std::abort();
    }
    const auto rows = ListFile::decode(bytes, columns);
    checkTable(bytes, columns, rows);
    checkGroupNumbers(bytes);
    for (const auto& row : rows) {
        if (row.size() < columns) {
            std::abort();
        }
    }
    const auto again = ListFile::decode(ListFile::encode(rows, columns), columns);
    if (again.size() != rows.size()) {
        std::abort();
    }
    for (std::size_t r = 0; r < rows.size(); ++r) {
        for (std::size_t c = 0; c < columns; ++c) {
            if (again[r][c] != rows[r][c]) {
                std::abort();
            }
        }
    }
    return 0;
}
