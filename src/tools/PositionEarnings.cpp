/*
 * Works out which promotion position each group posts with, then sums a list of orders by position
 * and attaches the labels of the groups that use it. The groups groupPositions builds have the
 * form of() takes as its second argument. Neither function keeps state between calls.
 */
#include "tools/PositionEarnings.h"

#include "channels/GroupLists.h"
#include "settings/Settings.h"
#include "tools/OrderFilter.h"

#include <algorithm>

namespace {

// Each list's default PID option.
std::string Settings::*defaultPid(GroupKind kind)
{
    // MobileTaobao leaves the switch for the final return, so a value outside the listed kinds
    // also yields a member pointer.
    switch (kind) {
    case GroupKind::Qq:
        return &Settings::组合框_pidQQ群;
    case GroupKind::WeChat:
        return &Settings::组合框_pid微信群;
    case GroupKind::MobileTaobao:
        break;
    }
    return &Settings::组合框_pid手淘群;
}

} // namespace

std::vector<PositionEarnings::Group> PositionEarnings::groupPositions(const GroupLists& lists,
                                                                      const Settings& settings)
{
    std::vector<Group> groups;
    for (const GroupKind kind : GroupKinds::kAll) {
        const std::string label(GroupKinds::info(kind).label);
        const std::string fallback = OrderFilter::pidOf(settings.*defaultPid(kind));
        for (const GroupEntry& entry : lists.list(kind).rows()) {
            // Emptiness is tested on what pidOf returns, not on the raw text, so an entry whose
            // text yields nothing uses the fallback too.
            const std::string own = OrderFilter::pidOf(entry.pid);
            groups.push_back(
                {label + "：" + entry.name, settings.选择框_分群PID && !own.empty() ? own : fallback});
        }
    }
    return groups;
}

std::vector<PositionEarnings::Position> PositionEarnings::of(const std::vector<OrderRow>& rows,
                                                             const std::vector<Group>& groups)
{
    std::vector<Position> positions;
    for (const OrderRow& row : rows) {
        auto found = std::find_if(positions.begin(), positions.end(),
                                  [&](const Position& p) { return p.positionId == row.positionId; });
        if (found == positions.end()) {
            Position position{row.positionId, {}, {}};
            // Groups are matched once, when a position first appears; its later rows only add to
            // the totals.
            for (const Group& group : groups) {
                if (OrderFilter::names(row.positionId, group.pid)) {
                    position.groups.push_back(group.label);
                }
            }
            positions.push_back(std::move(position));
            // push_back may reallocate and invalidate found, so it is taken afresh from the end.
            found = positions.end() - 1;
        }
        found->totals.add(row);
    }
    return positions;
}
