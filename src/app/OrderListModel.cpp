/*
 * Presents an order list to Qt views as a read-only table. Replacing the list resets the model,
 * while moving the highlight only announces the affected rows. Column 0 is computed from the row
 * number, and the other columns are read from the order through a table of member pointers.
 */
#include "app/OrderListModel.h"

#include <QColor>

#include <array>

namespace {

// One width per title, in the same order; the array takes its size from the titles, so a new
// column needs a width here too.
constexpr std::array<int, OrderColumns::kTitles.size()> kWidths = {40, 130, 160, 100, 200, 70,
                                                                   70, 70,  70,  70,  110};

QString fromView(std::string_view text)
{
    // A string_view need not end in a null, so the length is passed along.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

void OrderListModel::setOrders(OrderList list)
{
    beginResetModel();
    m_list = std::move(list);
    // The highlight is a row number in the old list and would point at an unrelated order in the
    // new one.
    m_highlighted.reset();
    endResetModel();
}

void OrderListModel::setHighlighted(std::optional<int> row)
{
    const std::optional<int> before = m_highlighted;
    // Stored before the signals go out, because views read the colour back through data(). Moving
    // from row 3 to row 7 repaints both: 3 loses the red and 7 gains it.
    m_highlighted = row;
    if (before) {
        rowChanged(*before);
    }
    if (row) {
        rowChanged(*row);
    }
}

void OrderListModel::rowChanged(int row)
{
    if (row >= 0 && row < rowCount()) {
        Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1), {Qt::ForegroundRole});
    }
}

int OrderListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_list.rows.size());
}

int OrderListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(OrderColumns::kTitles.size());
}

QVariant OrderListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    if (role == Qt::ForegroundRole) {
        // An empty optional equals no row number, so without a highlight every row keeps the
        // view's default colour.
        return m_highlighted == index.row() ? QVariant(QColor(255, 0, 0)) : QVariant();
    }
    if (role != Qt::DisplayRole) {
        return {};
    }
    if (index.column() == 0) {
        return index.row() + 1;
    }
    const OrderRow& row = m_list.rows[static_cast<std::size_t>(index.row())];
    // Column 0 has no source field, hence the shift by one: column 3 reads kSources[2].
    return QString::fromStdString(row.*
                                  OrderColumns::kSources[static_cast<std::size_t>(index.column() - 1)].field);
}

QVariant OrderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 || section >= columnCount()) {
        return {};
    }
    return fromView(OrderColumns::kTitles[static_cast<std::size_t>(section)]);
}

int OrderListModel::columnWidth(int column)
{
    // No range check: the caller must pass a column from 0 to columnCount() - 1.
    return kWidths[static_cast<std::size_t>(column)];
}
