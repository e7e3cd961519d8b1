#pragma once

#include <cstdint>
#include <string>

// One row of a channel's group list. Every column is text, as the list files store it.
struct GroupEntry {
    std::string sequence; // "序号": the row count when the row was added; never renumbered
    std::string name;     // group name (QQ, WeChat) or group title (mobile Taobao)
    std::string pid;      // the group's own promotion position; empty: the channel's default
    std::string tail;     // the group's own tail; empty: the bottom text
    std::string groupId;  // mobile Taobao only
    std::string number;   // QQ only: the group number the QQ bot gave; empty: looked up by name

    // Identifies the row while the program runs, so a remembered row is found again after other
    // rows were deleted. Not saved; 0 until the row is in a list.
    std::uint64_t id = 0;

    bool operator==(const GroupEntry&) const = default;
};
