#include "app/GroupListModel.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

constexpr std::array<std::string GroupEntry::*, 5> kColumns = {
    &GroupEntry::sequence, &GroupEntry::name, &GroupEntry::pid, &GroupEntry::tail, &GroupEntry::groupId};
constexpr std::array<int, 5> kColumnWidths = {50, 230, 240, 200, 110};

QString headerText(GroupKind kind, int section)
{
    switch (section) {
    case 0:
        return "序号";
    case 1:
        return "要群发的" + QString::fromUtf8(GroupKinds::info(kind).label.data(),
                                              static_cast<int>(GroupKinds::info(kind).label.size()));
    case 2:
        return "推广位PID（双击设置）";
    case 3:
        return "分群尾巴（右键设置）";
    default:
        return "手淘群号";
    }
}

} // namespace

GroupListModel::GroupListModel(GroupList& list, QObject* parent)
    : QAbstractTableModel(parent), m_list(list), m_rows(list.rows()),
      m_channel(std::make_shared<UiChannel>(this)), m_syncPosted(std::make_shared<std::atomic<bool>>(false))
{
    // One pending sync covers any number of edits: it reads the list as it is when it runs.
    m_list.addObserver([channel = m_channel, posted = m_syncPosted, this](const GroupListChange&) {
        if (!posted->exchange(true)) {
            channel->post([this] { sync(); });
        }
    });
}

GroupListModel::~GroupListModel()
{
    m_channel->detach();
}

void GroupListModel::sync()
{
    m_syncPosted->store(false);
    const std::vector<GroupEntry> rows = m_list.rows();
    removeGone(rows);
    if (!insertNew(rows)) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    updateChanged(rows);
}

void GroupListModel::removeGone(const std::vector<GroupEntry>& rows)
{
    std::unordered_set<std::uint64_t> ids;
    for (const GroupEntry& entry : rows) {
        ids.insert(entry.id);
    }
    for (int row = static_cast<int>(m_rows.size()) - 1; row >= 0; --row) {
        if (!ids.contains(m_rows[static_cast<std::size_t>(row)].id)) {
            beginRemoveRows({}, row, row);
            m_rows.erase(m_rows.begin() + row);
            endRemoveRows();
        }
    }
}

// Rows are only ever appended or deleted, so what is left of the copy is in the list's order and
// new rows fill the gaps. False when the list was reordered.
bool GroupListModel::insertNew(const std::vector<GroupEntry>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (i < m_rows.size() && m_rows[i].id == rows[i].id) {
            continue;
        }
        const bool known =
            std::any_of(m_rows.begin() + static_cast<std::ptrdiff_t>(std::min(i, m_rows.size())),
                        m_rows.end(), [&](const GroupEntry& e) { return e.id == rows[i].id; });
        if (known) {
            return false;
        }
        beginInsertRows({}, static_cast<int>(i), static_cast<int>(i));
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(i), rows[i]);
        endInsertRows();
    }
    return m_rows.size() == rows.size();
}

void GroupListModel::updateChanged(const std::vector<GroupEntry>& rows)
{
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!(m_rows[i] == rows[i])) {
            m_rows[i] = rows[i];
            const int row = static_cast<int>(i);
            Q_EMIT dataChanged(index(row, 0), index(row, columnCount() - 1));
        }
    }
}

std::optional<std::size_t> GroupListModel::listRow(int viewRow) const
{
    if (viewRow < 0 || viewRow >= rowCount()) {
        return std::nullopt;
    }
    return m_list.indexOf(m_rows[static_cast<std::size_t>(viewRow)].id);
}

int GroupListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GroupListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(GroupKinds::info(m_list.kind()).columns);
}

QVariant GroupListModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const GroupEntry& entry = m_rows.at(static_cast<std::size_t>(index.row()));
    const QString text = QString::fromStdString(entry.*kColumns.at(static_cast<std::size_t>(index.column())));
    if (role == Qt::ToolTipRole) {
        return text.contains("\r\n") ? QString(text).replace("\r\n", "\n") : QVariant();
    }
    // A tail of several lines shows on its row's one line.
    return QString(text).replace("\r\n", " ");
}

QVariant GroupListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return headerText(m_list.kind(), section);
}

int GroupListModel::columnWidth(int column)
{
    return kColumnWidths.at(static_cast<std::size_t>(column));
}
