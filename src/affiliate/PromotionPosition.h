#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

// One of the user's promotion positions: a PID "mm_" + member + "_" + site + "_" + adzone.
struct PromotionPosition {
    std::string name;
    std::string pid;

    // How lists show it: name + "(" + pid + ")".
    std::string entry() const;
    bool operator==(const PromotionPosition&) const = default;
};

// The three numbers of a PID.
struct PidParts {
    std::string member;
    std::string site;
    std::string adzone;
    bool operator==(const PidParts&) const = default;
};

// The lists the positions fill: each starts with its prompt (selected) and then lists every
// position in the order the alliance gave them.
namespace PositionLists {

struct List {
    std::string_view control;
    std::string_view prompt;
};

// Filled together by 按钮_获取PID.
inline constexpr List kChannelLists[] = {
    {"组合框_pidQQ群", "请选择QQ群PID！"},
    {"组合框_pid微信群", "请选择微信群PID！"},
    {"组合框_pid手淘群", "请选择手淘群PID！"},
};
inline constexpr List kOrderList{"组合框_订单PID", "如果需要通过推广位查看订单，请选择推广位PID！"};
inline constexpr List kGroupList{"组合框_分群pid", "请选择推广位PID！"};
inline constexpr List kDiaryList{"组合框_pid日记", "请选择日记PID！"};

// The items of a list: the prompt, then each position's entry.
std::vector<std::string> items(std::string_view prompt, std::span<const PromotionPosition> positions);

} // namespace PositionLists
