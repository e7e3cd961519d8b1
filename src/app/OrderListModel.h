#pragma once

#include "tools/OrderList.h"

#include <QAbstractTableModel>

#include <optional>

// The orders as the list 超级列表框_订单列表: 序号, then the report's ten values. The row an order
// lookup found is drawn in red.
class OrderListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    void setOrders(OrderList list);
    const OrderList& orders() const { return m_list; }
    // The row drawn in red; nullopt draws none.
    void setHighlighted(std::optional<int> row);
    std::optional<int> highlighted() const { return m_highlighted; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

private:
    void rowChanged(int row);

    OrderList m_list;
    std::optional<int> m_highlighted;
};
