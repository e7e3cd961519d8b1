#include "affiliate/PromotionPosition.h"

std::string PromotionPosition::entry() const
{
    return name + "(" + pid + ")";
}

namespace PositionLists {

std::vector<std::string> items(std::string_view prompt, std::span<const PromotionPosition> positions)
{
    std::vector<std::string> out;
    out.reserve(positions.size() + 1);
    out.emplace_back(prompt);
    for (const PromotionPosition& p : positions) {
        out.push_back(p.entry());
    }
    return out;
}

} // namespace PositionLists
