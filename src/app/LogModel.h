#pragma once

#include "app/UiChannel.h"
#include "log/ActivityLog.h"

#include <QAbstractTableModel>

#include <atomic>
#include <memory>
#include <vector>

// The activity log as a two-column list (时间, 事件内容), newest first. Lines added from any
// thread reach the view on the UI thread; a burst of lines costs one refresh.
class LogModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit LogModel(ActivityLog& log, QObject* parent = nullptr);
    ~LogModel() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

Q_SIGNALS:
    // After each refresh, so the view can scroll the newest line into view.
    void refreshed();

private:
    void refresh();

    ActivityLog& m_log;
    std::vector<LogRow> m_rows;
    std::shared_ptr<UiChannel> m_channel;
    std::shared_ptr<std::atomic<bool>> m_refreshPending;
};
