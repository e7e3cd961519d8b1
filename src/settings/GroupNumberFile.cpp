#include "settings/GroupNumberFile.h"

#include <algorithm>
#include <map>
#include <utility>

namespace {

using Key = std::pair<std::string_view, std::string_view>;

std::string_view cell(const ListFile::Row& row, std::size_t c)
{
    return c < row.size() ? std::string_view(row[c]) : std::string_view();
}

} // namespace

bool GroupNumberFile::isGroupNumber(std::string_view text)
{
    return !text.empty() && text.size() <= 20 && text.front() != '0' &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

GroupNumberFile::Attached GroupNumberFile::attach(std::vector<ListFile::Row>& rows,
                                                  const std::vector<ListFile::Row>& sideRows)
{
    Attached result;
    // The number is the side file's alone, whatever cells a hand-made list file carries.
    for (ListFile::Row& row : rows) {
        row.resize(kNumberCell);
    }
    // Rows of the same 序号 and name (a list may hold both) take their numbers in order.
    std::multimap<Key, std::size_t> open;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        open.emplace(Key{cell(rows[r], 0), cell(rows[r], 1)}, r);
    }
    std::vector<std::pair<std::size_t, std::string>> numbers;
    for (const ListFile::Row& side : sideRows) {
        const std::string_view number = cell(side, 2);
        if (!isGroupNumber(number)) {
            ++result.invalid;
            continue;
        }
        const Key key{cell(side, 0), cell(side, 1)};
        const auto hit = open.lower_bound(key); // the first of equal keys, in row order
        if (hit == open.end() || hit->first != key) {
            ++result.unmatched;
            continue;
        }
        numbers.emplace_back(hit->second, std::string(number));
        open.erase(hit);
    }
    // The keys view the rows' own cells, so the rows change only once the matching is done.
    for (auto& [row, number] : numbers) {
        rows[row].resize(std::max(rows[row].size(), kNumberCell + 1));
        rows[row][kNumberCell] = std::move(number);
    }
    result.numbered = numbers.size();
    return result;
}

std::vector<ListFile::Row> GroupNumberFile::sideRows(const std::vector<ListFile::Row>& rows)
{
    std::vector<ListFile::Row> side;
    for (const ListFile::Row& row : rows) {
        if (const std::string_view number = cell(row, kNumberCell); !number.empty())
            side.push_back({std::string(cell(row, 0)), std::string(cell(row, 1)), std::string(number)});
    }
    return side;
}
