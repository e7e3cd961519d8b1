#include "app/GroupHealthModel.h"

#include <QBrush>
#include <QColor>
#include <QDateTime>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<const char*, 6> kHeaders = {"渠道", "群", "今日已发/上限", "最近结果", "时间", "暂停到"};
constexpr std::array<int, 6> kColumnWidths = {70, 200, 100, 220, 100, 100};

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<int>(text.size()));
}

QString clockText(std::int64_t ms)
{
    return QDateTime::fromMSecsSinceEpoch(ms).toString("MM-dd HH:mm");
}

} // namespace

GroupHealthModel::GroupHealthModel(QObject* parent) : QAbstractTableModel(parent) {}

void GroupHealthModel::setRecords(const std::vector<ChannelHealth>& channels,
                                  const std::vector<GroupHealth>& groups, std::int64_t nowMs)
{
    std::vector<Row> rows;
    for (const GroupKind kind : GroupKinds::kAll) {
        for (const ChannelHealth& channel : channels) {
            if (channel.channel != kind) {
                continue;
            }
            Row& row = rows.emplace_back();
            row.key.channel = kind;
            row.key.account = true;
            row.account = channel.account;
            row.sentToday = channel.sentToday;
            row.cap = channel.cap;
            row.pausedUntilMs = channel.pausedUntilMs;
            row.pauseReason = channel.pauseReason;
        }
        for (const GroupHealth& group : groups) {
            if (group.channel != kind) {
                continue;
            }
            Row& row = rows.emplace_back();
            row.key.channel = kind;
            row.key.group = group.group;
            row.sentToday = group.sentToday;
            row.cap = group.cap;
            row.lastOutcome = group.lastOutcome;
            row.lastAtMs = group.lastAtMs;
            row.pausedUntilMs = group.pausedUntilMs;
            row.pauseReason = group.pauseReason;
        }
    }
    const bool sameRows = std::equal(rows.begin(), rows.end(), m_rows.begin(), m_rows.end(),
                                     [](const Row& a, const Row& b) { return a.key == b.key; });
    m_nowMs = nowMs;
    if (!sameRows) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    // The same rows: the view keeps its selection and scroll position.
    m_rows = std::move(rows);
    if (!m_rows.empty()) {
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }
}

std::optional<GroupHealthModel::Key> GroupHealthModel::key(int row) const
{
    if (row < 0 || row >= rowCount()) {
        return std::nullopt;
    }
    return m_rows[static_cast<std::size_t>(row)].key;
}

std::optional<int> GroupHealthModel::rowOf(const Key& key) const
{
    const auto found =
        std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) { return row.key == key; });
    if (found == m_rows.end()) {
        return std::nullopt;
    }
    return static_cast<int>(found - m_rows.begin());
}

bool GroupHealthModel::paused(int row) const
{
    return row >= 0 && row < rowCount() && m_rows[static_cast<std::size_t>(row)].pausedUntilMs > m_nowMs;
}

int GroupHealthModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int GroupHealthModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(kHeaders.size());
}

QString GroupHealthModel::text(const Row& row, int column) const
{
    switch (column) {
    case 0:
        return fromUtf8(GroupKinds::info(row.key.channel).label);
    case 1:
        if (!row.key.account) {
            return fromUtf8(row.key.group);
        }
        return row.account.empty() ? QString("全部群") : "全部群（账号 " + fromUtf8(row.account) + "）";
    case 2:
        return QString::number(row.sentToday) + "/" +
               (row.cap > 0 ? QString::number(row.cap) : QString("不限"));
    case 3:
        return fromUtf8(row.lastOutcome);
    case 4:
        return row.lastAtMs > 0 ? clockText(row.lastAtMs) : QString();
    default:
        return row.pausedUntilMs > m_nowMs ? clockText(row.pausedUntilMs) : QString();
    }
}

QVariant GroupHealthModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || index.column() >= columnCount()) {
        return {};
    }
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    const bool isPaused = row.pausedUntilMs > m_nowMs;
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::ToolTipRole:
        if (isPaused && !row.pauseReason.empty()) {
            return fromUtf8(row.pauseReason);
        }
        return index.column() == 3 ? fromUtf8(row.lastOutcome) : QVariant();
    case Qt::ForegroundRole:
        return isPaused ? QVariant(QBrush(QColor(0xd0, 0x30, 0x30))) : QVariant();
    default:
        return {};
    }
}

QVariant GroupHealthModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= static_cast<int>(kHeaders.size())) {
        return {};
    }
    return QString(kHeaders[static_cast<std::size_t>(section)]);
}

int GroupHealthModel::columnWidth(int column)
{
    return kColumnWidths[static_cast<std::size_t>(
        std::clamp(column, 0, static_cast<int>(kColumnWidths.size()) - 1))];
}
