#include "app/PositionEarningsModel.h"

#include "tools/Money.h"

#include <array>

namespace {

constexpr std::array<const char*, 5> kTitles = {"推广位", "订单数", "付款金额", "预估收入",
                                                "使用此推广位的群"};
constexpr std::array<int, kTitles.size()> kWidths = {150, 60, 80, 80, 420};

QString groupsText(const std::vector<std::string>& groups)
{
    if (groups.empty()) {
        return "没有群使用此推广位";
    }
    QStringList names;
    for (const std::string& group : groups) {
        names << QString::fromStdString(group);
    }
    return names.join("、");
}

} // namespace

void PositionEarningsModel::setPositions(std::vector<PositionEarnings::Position> positions)
{
    beginResetModel();
    m_positions = std::move(positions);
    endResetModel();
}

int PositionEarningsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_positions.size());
}

int PositionEarningsModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kTitles.size());
}

QVariant PositionEarningsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole) {
        return {};
    }
    const PositionEarnings::Position& position = m_positions[static_cast<std::size_t>(index.row())];
    switch (index.column()) {
    case 0:
        return position.positionId.empty() ? QString("（无推广位）")
                                           : QString::fromStdString(position.positionId);
    case 1:
        return static_cast<qulonglong>(position.totals.orders);
    case 2:
        return QString::fromStdString(Money::format(position.totals.paidCents));
    case 3:
        return QString::fromStdString(Money::format(position.totals.incomeCents));
    default:
        return groupsText(position.groups);
    }
}

QVariant PositionEarningsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) {
        return {};
    }
    return QString::fromUtf8(kTitles[static_cast<std::size_t>(section)]);
}

int PositionEarningsModel::columnWidth(int column)
{
    return kWidths[static_cast<std::size_t>(column)];
}
