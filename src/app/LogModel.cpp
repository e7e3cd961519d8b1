#include "app/LogModel.h"

LogModel::LogModel(ActivityLog& log, QObject* parent)
    : QAbstractTableModel(parent), m_log(log), m_channel(std::make_shared<UiChannel>(this)),
      m_refreshPending(std::make_shared<std::atomic<bool>>(false))
{
    // The observer runs in the adding thread under the log's lock: it only schedules a refresh.
    m_log.addObserver([channel = m_channel, pending = m_refreshPending, this](const LogChange&) {
        if (!pending->exchange(true)) {
            channel->post([this] { refresh(); });
        }
    });
    // Read after subscribing, so no line falls between the two.
    m_rows = m_log.rows();
}

LogModel::~LogModel()
{
    m_channel->detach();
}

void LogModel::refresh()
{
    m_refreshPending->store(false);
    beginResetModel();
    m_rows = m_log.rows();
    endResetModel();
    Q_EMIT refreshed();
}

int LogModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int LogModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant LogModel::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) {
        return {};
    }
    const LogRow& row = m_rows.at(static_cast<std::size_t>(index.row()));
    return QString::fromStdString(index.column() == 0 ? row.time : row.text);
}

QVariant LogModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    return section == 0 ? QStringLiteral("时间") : QStringLiteral("事件内容");
}
