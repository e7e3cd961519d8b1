#include "tools/OrderFilter.h"

#include "affiliate/AllianceSession.h"
#include "affiliate/PromotionPosition.h"
#include "text/TextUtil.h"

OrderFilter::OrderFilter(std::string_view chosen)
{
    if (TextUtil::trim(chosen) != PositionLists::kOrderList.prompt) {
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
        return std::string(TextUtil::trim(entry.substr(open + 1, close - open - 1)));
    }
    return std::string(TextUtil::trim(entry));
}

bool OrderFilter::names(std::string_view positionId, std::string_view pid)
{
    const std::string_view id = TextUtil::trim(positionId);
    if (id.empty() || pid.empty()) {
        return false;
    }
    if (id == pid) {
        return true;
    }
    const std::string adzone = pid.starts_with("mm_") ? AllianceSession::parsePid(pid).adzone : std::string();
    return !adzone.empty() && id == adzone;
}
