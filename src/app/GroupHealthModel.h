#pragma once

#include "channels/GroupKind.h"
#include "engine/SendHealth.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The send records as the list of 群发送状况: per channel a row for its account, then a row per
// group: 渠道, 群, 今日已发/上限, 最近结果, 时间, 暂停到. It only shows what it is handed; reading
// the records is its window's business.
class GroupHealthModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // What a row stands for: a channel's account (group empty) or one of its groups.
    struct Key {
        GroupKind channel = GroupKind::Qq;
        bool account = false;
        std::string group;
        bool operator==(const Key&) const = default;
    };

    explicit GroupHealthModel(QObject* parent = nullptr);

    // The rows for these records; nowMs decides which pauses still hold.
    void setRecords(const std::vector<ChannelHealth>& channels, const std::vector<GroupHealth>& groups,
                    std::int64_t nowMs);
    std::optional<Key> key(int row) const;
    std::optional<int> rowOf(const Key& key) const;
    // Whether the row's channel or group is paused now.
    bool paused(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static int columnWidth(int column);

private:
    struct Row {
        Key key;
        std::string account;
        int sentToday = 0;
        int cap = 0;
        std::string lastOutcome;
        std::int64_t lastAtMs = 0;
        std::int64_t pausedUntilMs = 0;
        std::string pauseReason;
    };

    QString text(const Row& row, int column) const;

    std::vector<Row> m_rows;
    std::int64_t m_nowMs = 0;
};
