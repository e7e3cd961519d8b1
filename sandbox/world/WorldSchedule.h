#pragma once

#include "settings/Settings.h"
#include "world/WorldPlan.h"

// How long the world's deals take to reach every group, from the world's own schedule: for each
// deal the pause after it, and for each channel with groups one conversion and, for each of its
// groups, the pause between groups and the channel's own waits (clicks, pastes, sends and the
// picture delays of the settings; through the QQ bot, the gap between its messages). A headless run that gets
// no --timeout is given that time and a margin, so that more deals or groups never run into a fixed limit.
namespace WorldSchedule {

// The seconds the plan's deals need on a machine that does nothing else; the pauses count with
// their upper ends.
double idleSeconds(const WorldPlan& plan, const Settings& settings);
// The idle time, a quarter more for a busy machine, and a minute for starting and logging in.
int limitSeconds(const WorldPlan& plan, const Settings& settings);

} // namespace WorldSchedule
