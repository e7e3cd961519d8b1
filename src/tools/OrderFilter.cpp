#include "tools/OrderFilter.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/PromotionPosition.h"

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

OrderFilter::OrderFilter(std::string_view chosen)
{
    if (trimmed(chosen) != PositionLists::kOrderList.prompt) {
        m_pid = pidOf(chosen);
    }
}

bool OrderFilter::takes(const OrderRow& row) const
{
    return takesAll() || names(row.positionId, m_pid);
}

std::string OrderFilter::pidOf(std::string_view entry)
{
    const std::size_t open = entry.rfind('(');
    const std::size_t close = entry.rfind(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        return std::string(trimmed(entry.substr(open + 1, close - open - 1)));
    }
    return std::string(trimmed(entry));
}

bool OrderFilter::names(std::string_view positionId, std::string_view pid)
{
    const std::string_view id = trimmed(positionId);
    if (id.empty() || pid.empty()) {
        return false;
    }
    if (id == pid) {
        return true;
    }
    const std::string adzone = pid.starts_with("mm_") ? AllianceSession::parsePid(pid).adzone : std::string();
    return !adzone.empty() && id == adzone;
}
