/*
 * Reads a group from a list row; short rows give empty fields.
 */
#include "engine/GroupRow.h"

namespace {

std::string cell(const ListFile::Row& row, std::size_t column)
{
    return column < row.size() ? row[column] : std::string{};
}

} // namespace

// Column 0 is not read.
GroupRow::GroupRow(const ListFile::Row& row)
    : name(cell(row, 1)), pid(cell(row, 2)), tail(cell(row, 3)), groupId(cell(row, 4))
{
}

// Returns a reference, so channelDefault must outlive its use.
const std::string& GroupRow::pidOr(const std::string& channelDefault) const
{
    return pid.empty() ? channelDefault : pid;
}
