/*
 * Keeps a copy of the pool's row list for a Qt table view and brings it up to date on the UI
 * thread. The pool's observer merges each change into m_pending under its mutex and posts a single
 * applyPending() for the batch. That call replays the changes on m_rows one by one, or takes a
 * fresh snapshot when there are many or one does not fit. Generations tie the two sides together:
 * m_generation tells which changes m_rows already holds. m_rows itself is touched without a lock,
 * so it belongs to the UI thread.
 */
#include "app/PoolModel.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace {

struct Column {
    const char* title;
    int width;
};
constexpr std::array<Column, PoolEntry::kColumns> kColumns = {
    Column{"状态", 70}, Column{"主图", 0}, Column{"商品信息（双击数据查看图片和文案）", 390},
    Column{"数据来源", 250}, Column{"数据类型", 100}};

// More insertions and removals than this in one turn are taken as one change of layout.
constexpr std::ptrdiff_t kManyChanges = 32;

// Adds next to the changes, merged into the last one when the two make one: rows inserted right
// after (or right before, at the same place) the rows just inserted, or a run removed right before
// the run just removed (removals come last run first).
template <typename Merged> void mergeInto(std::vector<Merged>& changes, const PoolChange& next)
{
    using Kind = PoolChange::Kind;
    if (!changes.empty()) {
        PoolChange& last = changes.back().change;
        bool merged = false;
        if (last.kind == Kind::Inserted && next.kind == Kind::Inserted) {
            // Rows 10 to 12 were inserted and the next insertion is at 13: both become one
            // insertion at 10. An insertion at 10 again goes in front of the rows already
            // collected.
            if (next.first == last.first + last.rows.size()) {
                last.rows.insert(last.rows.end(), next.rows.begin(), next.rows.end());
                merged = true;
            } else if (next.first == last.first) {
                last.rows.insert(last.rows.begin(), next.rows.begin(), next.rows.end());
                merged = true;
            }
        } else if (last.kind == Kind::Removed && next.kind == Kind::Removed &&
                   next.first + next.count == last.first) {
            // After a removal of 2 rows at 8, a removal of 3 rows at 5 ends where the last one
            // began, so the two become 5 rows removed at 5.
            last.first = next.first;
            last.count += next.count;
            merged = true;
        }
        if (merged) {
            // The merged change now stands for the pool's state after next. The since beside it
            // stays, so since and generation span the whole run.
            last.rowCount = next.rowCount;
            last.boundary = next.boundary;
            last.generation = next.generation;
            return;
        }
    }
    // A single change leads from the generation just before its own.
    changes.push_back({next, next.generation - 1});
}

} // namespace

PoolModel::PoolModel(SendPool& pool, QObject* parent)
    : QAbstractTableModel(parent), m_pool(pool), m_channel(std::make_shared<UiChannel>(this)),
      m_pending(std::make_shared<Pending>())
{
    // The posted flag keeps a burst of changes down to one call on the UI thread. The lambda
    // shares ownership of the channel and the pending list, so both outlive the model if the pool
    // still calls it; this is used just inside the posted call.
    m_pool.addObserver([channel = m_channel, pending = m_pending, this](const PoolChange& change) {
        std::lock_guard lock(pending->mutex);
        mergeInto(pending->changes, change);
        if (!pending->posted) {
            pending->posted = true;
            channel->post([this] { applyPending(); });
        }
    });
    // Read after subscribing: changes already in the rows read are known by their generation.
    PoolSnapshot rows = m_pool.snapshot();
    m_rows = std::move(rows.rows);
    m_generation = rows.generation;
}

PoolModel::~PoolModel()
{
    m_channel->detach();
}

void PoolModel::applyPending()
{
    // The list is taken and the flag cleared under one lock, so a change arriving afterwards posts
    // a new turn. The work on the rows and the calls into the pool then run without the mutex.
    std::vector<Merged> changes;
    {
        std::lock_guard lock(m_pending->mutex);
        changes.swap(m_pending->changes);
        m_pending->posted = false;
    }
    // Counted after merging, so 1000 rows appended one after the other are one insertion here.
    const auto structural = std::count_if(changes.begin(), changes.end(), [](const Merged& merged) {
        return merged.change.kind != PoolChange::Kind::Changed;
    });
    if (structural >= kManyChanges) {
        relayoutFromPool();
        return;
    }
    for (const auto& [change, since] : changes) {
        if (change.generation <= m_generation) {
            continue; // already in the rows
        }
        // A merged change can straddle the snapshot: with m_generation at 8, a change since 7 up
        // to generation 10 is partly in the rows already and cannot be replayed. The remaining
        // changes can be dropped, as the pool is read anew.
        if (since != m_generation || !apply(change)) {
            // A change that does not fit the copy: start again from the pool itself.
            resetFromPool();
            return;
        }
        m_generation = change.generation;
    }
}

// The bounds are checked before any begin call, so a refused change leaves the model and its views
// untouched. m_rows may change only between the begin and end calls. Qt wants the last row
// inclusive: 3 rows at 4 are announced as 4 to 6.
bool PoolModel::apply(const PoolChange& change)
{
    const std::size_t size = m_rows.size();
    switch (change.kind) {
    case PoolChange::Kind::Reset:
        beginResetModel();
        m_rows = change.rows;
        endResetModel();
        return true;
    case PoolChange::Kind::Inserted:
        if (change.first > size || change.rows.empty()) {
            return false;
        }
        beginInsertRows({}, static_cast<int>(change.first),
                        static_cast<int>(change.first + change.rows.size() - 1));
        m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(change.first), change.rows.begin(),
                      change.rows.end());
        endInsertRows();
        return true;
    case PoolChange::Kind::Removed:
        if (change.count == 0 || change.first + change.count > size) {
            return false;
        }
        beginRemoveRows({}, static_cast<int>(change.first),
                        static_cast<int>(change.first + change.count - 1));
        m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(change.first),
                     m_rows.begin() + static_cast<std::ptrdiff_t>(change.first + change.count));
        endRemoveRows();
        return true;
    case PoolChange::Kind::Changed:
        if (change.first >= size || change.rows.empty()) {
            return false;
        }
        m_rows[change.first] = change.rows.front();
        Q_EMIT dataChanged(index(static_cast<int>(change.first), 0),
                           index(static_cast<int>(change.first), columnCount() - 1));
        return true;
    }
    return false;
}

// Every insertion or removal costs the list time in proportion to its rows; a burst of them
// costs that once this way.
void PoolModel::relayoutFromPool()
{
    PoolSnapshot now = m_pool.snapshot();
    Q_EMIT layoutAboutToBeChanged();
    // Read after the signal, because selection models and views create their persistent indexes in
    // answer to it. The ids have to be collected while m_rows still holds the old rows.
    const QModelIndexList before = persistentIndexList();
    // Where each held row went, found in one pass over the new rows.
    std::vector<EntryId> heldIds;
    std::unordered_map<EntryId, int> rowOf;
    for (const QModelIndex& index : before) {
        heldIds.push_back(m_rows.at(static_cast<std::size_t>(index.row()))->id);
        // -1 marks a row not found in the new list. Several held cells of one row share a single
        // entry.
        rowOf.emplace(heldIds.back(), -1);
    }
    for (std::size_t r = 0; r < now.rows.size() && !rowOf.empty(); ++r) {
        if (const auto held = rowOf.find(now.rows[r]->id); held != rowOf.end()) {
            held->second = static_cast<int>(r);
        }
    }
    // Has to come before the index() calls below, which check the row against the new row count.
    m_rows = std::move(now.rows);
    m_generation = now.generation;
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int row = rowOf.at(heldIds[static_cast<std::size_t>(i)]);
        // An entry that moved from row 40 to row 12 gets an index at 12 in its old column; one
        // that is gone gets an invalid index and so leaves the selection.
        after.push_back(row < 0 ? QModelIndex() : index(row, before[i].column()));
    }
    changePersistentIndexList(before, after);
    Q_EMIT layoutChanged();
}

void PoolModel::resetFromPool()
{
    // Unlike a change of layout, a reset makes views drop their selection and current row.
    beginResetModel();
    PoolSnapshot now = m_pool.snapshot();
    m_rows = std::move(now.rows);
    m_generation = now.generation;
    endResetModel();
}

EntryId PoolModel::idAt(int row) const
{
    // at() throws for a row outside the list; a negative row becomes a huge index and throws too.
    return m_rows.at(static_cast<std::size_t>(row))->id;
}

const PoolEntry& PoolModel::entryAt(int row) const
{
    return *m_rows.at(static_cast<std::size_t>(row));
}

int PoolModel::rowCount(const QModelIndex& parent) const
{
    // A table has no child rows, so a valid parent gets 0.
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
        // The tooltip keeps the message's line breaks, and the other columns have none.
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
