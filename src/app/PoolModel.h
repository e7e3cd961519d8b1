#pragma once

#include "app/UiChannel.h"
#include "pool/SendPool.h"

#include <QAbstractTableModel>

#include <memory>
#include <vector>

// The send pool as the list 超级列表框_发送池: 状态, 主图 (hidden), 商品信息, 数据来源, 数据类型.
// It follows the pool's changes on the UI thread, row by row, so the user's selection survives
// rows that sources add meanwhile. Create it before other threads change the pool.
class PoolModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int kImagesColumn = 1;
    static constexpr int kTextColumn = 2;

    explicit PoolModel(SendPool& pool, QObject* parent = nullptr);
    ~PoolModel() override;

    EntryId idAt(int row) const;
    const PoolEntry& entryAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The columns' widths in the list.
    static int columnWidth(int column);

private:
    void apply(const PoolChange& change);
    void resetFromPool();

    SendPool& m_pool;
    std::vector<PoolEntry> m_rows;
    std::shared_ptr<UiChannel> m_channel;
};
