#pragma once

#include "tools/OrderRow.h"
#include "tools/OrderTotals.h"

#include <string>
#include <vector>

class GroupLists;
struct Settings;

// Which of the user's groups post with which promotion position, and what each position earned
// in a list of orders: the user sees which groups pay.
namespace PositionEarnings {

struct Group {
    std::string label; // the channel and the group's name: "QQ群：特价1群"
    std::string pid;
};

struct Position {
    std::string positionId; // as the report names it
    OrderTotals totals;
    std::vector<std::string> groups; // labels of the groups posting with it
};

// Every group of the three lists with the position it posts with: its own PID while
// 选择框_分群PID is on and it has one, else its channel's default PID.
std::vector<Group> groupPositions(const GroupLists& lists, const Settings& settings);
// One entry a position, in the order the positions first appear in rows.
std::vector<Position> of(const std::vector<OrderRow>& rows, const std::vector<Group>& groups);

} // namespace PositionEarnings
