#pragma once

#include "app/UiChannel.h"
#include "channels/GroupList.h"

#include <QAbstractTableModel>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

// One group list as its list view (超级列表框_qq群 and the others): 序号, the group, its PID and
// its tail, and for mobile Taobao the group number. Edits from any thread reach the view on the
// UI thread; rows are matched by their ids, so the user's current row stays on its group while
// others are added or deleted.
class GroupListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit GroupListModel(GroupList& list, QObject* parent = nullptr);
    ~GroupListModel() override;

    // The list row a view row shows now; nullopt when that group is gone.
    std::optional<std::size_t> listRow(int viewRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

private:
    void sync();
    void removeGone(const std::vector<GroupEntry>& rows);
    bool insertNew(const std::vector<GroupEntry>& rows);
    void updateChanged(const std::vector<GroupEntry>& rows);

    GroupList& m_list;
    std::vector<GroupEntry> m_rows;
    std::shared_ptr<UiChannel> m_channel;
    std::shared_ptr<std::atomic<bool>> m_syncPosted;
};
