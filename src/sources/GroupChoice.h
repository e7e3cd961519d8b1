#pragma once

#include <string>
#include <string_view>
#include <vector>

// The window "选择采集群": the bot's groups as items "（number）name", ticked when the monitored
// groups already name the number.
namespace GroupChoice {

struct Item {
    std::string text; // "（123456）好物群"
    bool ticked = false;
};

inline constexpr std::string_view kListTag = "群列表diao";
inline constexpr std::string_view kSeparator = "=-=-=-=";

// Items of a group-list message: every tag removed, then one line "number=-=-=-=name" a group.
// Lines without a number or a name are skipped.
std::vector<Item> items(std::string_view groupList, std::string_view monitoredGroups);
// The ticked items, each followed by CR LF; "" when none is ticked.
std::string join(const std::vector<std::string>& tickedItems);

} // namespace GroupChoice
