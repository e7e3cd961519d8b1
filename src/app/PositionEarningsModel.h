#pragma once

#include "tools/PositionEarnings.h"

#include <QAbstractTableModel>

// What each promotion position of the listed orders earned, and the groups that post with it.
class PositionEarningsModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setPositions(std::vector<PositionEarnings::Position> positions);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

private:
    std::vector<PositionEarnings::Position> m_positions;
};
