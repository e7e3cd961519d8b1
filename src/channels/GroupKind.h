#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

// The three group lists of the 群发 page.
enum class GroupKind { Qq, WeChat, MobileTaobao };

// What differs between the three lists: their names, files, columns and the texts of their
// menus and questions.
struct GroupKindInfo {
    GroupKind kind;
    std::string_view label;       // the list kind as the PID assignment remembers it: "QQ群"
    std::string_view control;     // the list view: "超级列表框_qq群"
    std::string_view file;        // the list file in the configuration folder
    std::size_t columns;          // columns saved in that file
    std::string_view menu;        // the context menu's name
    std::string_view clearItem;   // "清空QQ群"
    std::string_view clearAsk;    // "是否清空QQ群？"
    std::string_view tailTitle;   // the tail editor's title, before "【" + name + "】尾巴"
    std::string_view nameBox;     // the box for adding one group by name; empty: none
    std::string_view placeholder; // the text that box shows while empty
    std::string_view askForName;  // shown when "添加" finds no name in the box
};

namespace GroupKinds {

inline constexpr std::array<GroupKind, 3> kAll = {GroupKind::Qq, GroupKind::WeChat, GroupKind::MobileTaobao};

const GroupKindInfo& info(GroupKind kind);
// The menu items of the list's context menu, in order; "-" is a separator.
std::span<const std::string_view> menuItems(GroupKind kind);

} // namespace GroupKinds
