#pragma once

#include "settings/ListFile.h"

#include <string>

// One row of a channel's group list, read by column: 序号, name (the mobile-Taobao group's title),
// its own promotion position, its own tail, and for mobile Taobao the group id. Missing cells
// read as empty.
struct GroupRow {
    explicit GroupRow(const ListFile::Row& row);

    std::string name;
    std::string pid;
    std::string tail;
    std::string groupId;

    // The group's own promotion position, else the channel's default.
    const std::string& pidOr(const std::string& channelDefault) const;
};
