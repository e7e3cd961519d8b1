#pragma once

#include "settings/ListFile.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// The QQ bot's group numbers of the QQ group list. txq.qz keeps its four columns, as every version
// reads it; the numbers live beside it in txq.qh, a list file of three columns (序号, group name,
// group number), one row per QQ group that has a number. A number belongs to the txq.qz row with
// the same 序号 and name, so a list edited without the bot still finds its numbers, and a row that
// has none simply goes by its name.
namespace GroupNumberFile {

inline constexpr std::string_view kFile = "txq.qh";
inline constexpr std::string_view kTitle = "QQ群号文件";
inline constexpr std::size_t kColumns = 3;
// The cell of an in-memory QQ list row that holds its group number.
inline constexpr std::size_t kNumberCell = 4;

// What reading the side file found.
struct Attached {
    std::size_t numbered = 0;  // rows that got a number
    std::size_t unmatched = 0; // side rows no list row took (stale)
    std::size_t invalid = 0;   // side rows whose number is not a group number
};

// Puts each side row's number into cell 4 of the first list row not yet numbered with the same
// 序号 and name. Rows keep their first four cells only: a number comes from the side file alone.
Attached attach(std::vector<ListFile::Row>& rows, const std::vector<ListFile::Row>& sideRows);
// The side file's rows for the list rows: those with a number in cell 4.
std::vector<ListFile::Row> sideRows(const std::vector<ListFile::Row>& rows);
// A QQ group number: digits only, not starting with 0.
bool isGroupNumber(std::string_view text);

} // namespace GroupNumberFile
