#pragma once

#include "app/UiChannel.h"
#include "pool/SendPool.h"

#include <QAbstractTableModel>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

// The send pool as the list 超级列表框_发送池: 状态, 主图 (hidden), 商品信息, 数据来源, 数据类型.
// It follows the pool's changes on the UI thread, so the user's selection survives rows that
// sources add meanwhile. It shares the pool's rows rather than copying them, and takes the
// changes that piled up since its last turn together: a source's burst of rows reaches the list
// as one insertion, and a thousand rows deleted here and there as one change of layout.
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
    // What the pool's threads have changed and the UI thread has not yet shown.
    // Changes one after the other that make one (a burst of rows appended) are merged: since is
    // the generation before the first of them.
    struct Merged {
        PoolChange change;
        std::uint64_t since = 0;
    };
    struct Pending {
        std::mutex mutex;
        std::vector<Merged> changes;
        bool posted = false;
    };

    void applyPending();
    // False when the change does not fit the rows as they are.
    bool apply(const PoolChange& change);
    // Takes the pool's rows as they are now in one change of layout: selected and current rows
    // stay so wherever they moved.
    void relayoutFromPool();
    void resetFromPool();

    SendPool& m_pool;
    std::vector<PoolRow> m_rows;
    std::uint64_t m_generation = 0; // the pool's change count that m_rows show
    std::shared_ptr<UiChannel> m_channel;
    std::shared_ptr<Pending> m_pending;
};
