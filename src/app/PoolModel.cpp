#include "app/PoolModel.h"

#include <array>

namespace {

struct Column {
    const char* title;
    int width;
};
constexpr std::array<Column, PoolEntry::kColumns> kColumns = {
    Column{"状态", 70}, Column{"主图", 0}, Column{"商品信息（双击数据查看图片和文案）", 390},
    Column{"数据来源", 250}, Column{"数据类型", 100}};

} // namespace

PoolModel::PoolModel(SendPool& pool, QObject* parent)
    : QAbstractTableModel(parent), m_pool(pool), m_rows(pool.rows()),
      m_channel(std::make_shared<UiChannel>(this))
{
    m_pool.addObserver([channel = m_channel, this](const PoolChange& change) {
        channel->post([this, change] { apply(change); });
    });
}

PoolModel::~PoolModel()
{
    m_channel->detach();
}

void PoolModel::apply(const PoolChange& change)
{
    const std::size_t size = m_rows.size();
    switch (change.kind) {
    case PoolChange::Kind::Reset:
        beginResetModel();
        m_rows = change.rows;
        endResetModel();
        return;
    case PoolChange::Kind::Inserted:
        if (change.first > size || change.rows.empty()) {
            break;
        }
        beginInsertRows({}, static_cast<int>(change.first),
                        static_cast<int>(change.first + change.rows.size() - 1));
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(change.first), change.rows.begin(),
                      change.rows.end());
        endInsertRows();
        return;
    case PoolChange::Kind::Removed:
        if (change.count == 0 || change.first + change.count > size) {
            break;
        }
        beginRemoveRows({}, static_cast<int>(change.first),
                        static_cast<int>(change.first + change.count - 1));
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(change.first),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(change.first + change.count));
        endRemoveRows();
        return;
    case PoolChange::Kind::Changed:
        if (change.first >= size || change.rows.empty()) {
            break;
        }
        m_rows[change.first] = change.rows.front();
        Q_EMIT dataChanged(index(static_cast<int>(change.first), 0),
                           index(static_cast<int>(change.first), columnCount() - 1));
        return;
    }
    // A change that does not fit the copy: start again from the pool itself.
    resetFromPool();
}

void PoolModel::resetFromPool()
{
    beginResetModel();
    m_rows = m_pool.rows();
    endResetModel();
}

EntryId PoolModel::idAt(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row)).id;
}

const PoolEntry& PoolModel::entryAt(int row) const
{
    return m_rows.at(static_cast<std::size_t>(row));
}

int PoolModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int PoolModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(PoolEntry::kColumns);
}

QVariant PoolModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const PoolEntry& entry = entryAt(index.row());
    const QString text = QString::fromStdString(entry.column(static_cast<PoolColumn>(index.column())));
    if (role == Qt::ToolTipRole) {
        return index.column() == kTextColumn ? QString(text).replace("\r\n", "\n") : QVariant();
    }
    // One line per row: the message's lines side by side.
    return QString(text).replace("\r\n", " ");
}

QVariant PoolModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return QString::fromUtf8(kColumns.at(static_cast<std::size_t>(section)).title);
}

int PoolModel::columnWidth(int column)
{
    return kColumns.at(static_cast<std::size_t>(column)).width;
}
