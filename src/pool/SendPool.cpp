#include "pool/SendPool.h"

#include "affiliate/LinkResolver.h"
#include "settings/ListFile.h"

#include <algorithm>
#include <array>
#include <unordered_set>

namespace {

constexpr std::string_view kAskDropOld = "是否删除旧数据？";
constexpr std::string_view kAskDropMany = "旧数据过多，很多商品已过期，是否清空旧数据？";
constexpr std::string_view kAskDeleteAll = "是否删除所有数据？";
constexpr std::string_view kClearStarted = "开始清理发送池与缓存文件！";
constexpr std::string_view kClearDone = "清理发送池与缓存完成！";
constexpr std::string_view kCloudFollowUp = "由于开启了自动更新云数据，现在开始更新（会过滤已发数据）！";
constexpr std::string_view kSelfSelectedFollowUp = "由于开启了自选数据，现在开始更新（会过滤已发数据）！";

// The download caches the auto-clear empties, under cache/.
constexpr std::array<std::string_view, 4> kDownloadCaches{"api", "images", "quan", "item"};

// Item ids of the saved rows need only 9 digits and keep to the shorter key list.
constexpr std::size_t kSavedIdDigits = 9;

bool confirmed(MessageDialog& dialog, std::string_view question)
{
    // Any answer other than kOk counts as no, so the data is kept.
    return dialog.ask(std::string(question), true) == MessageDialog::kOk;
}

PoolEntry waitingEntry(std::string images, std::string text, std::string source, std::string kind)
{
    // The id 0 is only a placeholder; the row gets its real id when it is inserted.
    return PoolEntry{.id = 0,
                     .status = std::string(PoolEntry::kWaiting),
                     .images = std::move(images),
                     .text = std::move(text),
                     .source = std::move(source),
                     .kind = std::move(kind)};
}

// Row r of the saved pool; cells beyond the pool's columns are not kept.
PoolEntry entryFromTable(const ListFile::Table& table, std::size_t r)
{
    return PoolEntry{.id = 0,
                     .status = std::string(table.cell(r, 0)),
                     .images = std::string(table.cell(r, 1)),
                     .text = std::string(table.cell(r, 2)),
                     .source = std::string(table.cell(r, 3)),
                     .kind = std::string(table.cell(r, 4))};
}

} // namespace

SendPool::SendPool(Deps deps) : m_deps(std::move(deps)) {}

EntryId SendPool::insertPriority(std::string images, std::string text, std::string source, std::string kind)
{
    // At the boundary the row becomes the next one takeNext picks, ahead of all waiting rows. Of
    // two priority rows, the later one goes out first.
    return insertAt(true,
                    waitingEntry(std::move(images), std::move(text), std::move(source), std::move(kind)));
}

EntryId SendPool::append(std::string images, std::string text, std::string source, std::string kind)
{
    return insertAt(false,
                    waitingEntry(std::move(images), std::move(text), std::move(source), std::move(kind)));
}

EntryId SendPool::insertAt(bool atBoundary, PoolEntry entry)
{
    std::lock_guard lock(m_mutex);
    // The position is read under the lock that also covers the insertion, so takeNext cannot move
    // the boundary in between.
    const EntryId id = insertLocked(atBoundary ? m_boundary : m_rows.size(), std::move(entry));
    refreshCounterLocked();
    return id;
}

void SendPool::load()
{
    // Comes before readSavedRows, which replaces the two taken lists; the other memory files are
    // read again on next use.
    m_deps.memory.reload();
    // The questions are asked without the lock: the dialog may let the interface read the pool.
    std::vector<PoolEntry> saved = readSavedRows();
    std::lock_guard lock(m_mutex);
    // The boundary is read only now, after the questions, since rows may have come or gone
    // meanwhile. The saved rows go ahead of those already waiting.
    insertManyLocked(m_boundary, std::move(saved));
    refreshCounterLocked();
}

std::vector<PoolEntry> SendPool::readSavedRows()
{
    const std::optional<std::string> bytes = m_deps.file.read();
    // A yes drops the saved rows for this load but leaves the file and the taken lists as they
    // are. A missing or empty file asks nothing.
    if (!bytes || bytes->empty() || confirmed(m_deps.dialog, kAskDropOld)) {
        return {};
    }
    const ListFile::Table table = ListFile::decodeTable(*bytes, PoolEntry::kColumns);
    if (table.damaged()) {
        keepDamagedCopy(*bytes, table.rows());
    }
    // The second question appears only above kManyRows. A yes makes rows 0, so the loop is skipped
    // and both taken lists are emptied below.
    const std::size_t rows =
        table.rows() > kManyRows && confirmed(m_deps.dialog, kAskDropMany) ? 0 : table.rows();
    std::vector<PoolEntry> waiting;
    std::string takenIds;
    // Only waiting rows are kept; the others are skipped before any of their text is copied.
    for (std::size_t r = 0; r < rows; ++r) {
        if (table.cell(r, 0) != PoolEntry::kWaiting) {
            continue;
        }
        PoolEntry entry = entryFromTable(table, r);
        const std::string id =
            LinkResolver::itemIdFromItemUrl(entry.text, kSavedIdDigits, LinkResolver::IdKeys::Pool);
        // A row whose text yields no item id is still queued; it just adds nothing to the taken
        // lists.
        if (!id.empty()) {
            takenIds.append(id).append("\r\n");
        }
        waiting.push_back(std::move(entry));
    }
    // The saved waiting rows count as taken, so the sources do not queue their items again.
    m_deps.memory.replace(PoolMemory::File::CloudTaken, takenIds);
    // The call before copied takenIds; only this last use may move it.
    m_deps.memory.replace(PoolMemory::File::SelfSelectedTaken, std::move(takenIds));
    return waiting;
}

void SendPool::keepDamagedCopy(const std::string& bytes, std::size_t rows) const
{
    const std::filesystem::path copy = ListFile::damagedCopyPath(m_deps.file.path());
    const bool kept = ListFile::keepDamagedCopy(m_deps.file.path(), bytes);
    m_deps.log.add("发送池文件已损坏，只读出前 " + std::to_string(rows) + " 条完整数据" +
                   (kept ? "，原文件另存为 " + copy.filename().string() + "！" : "，原文件无法另存！"));
}

bool SendPool::save()
{
    // The snapshot is taken once the file mutex is held, so it includes changes made while waiting
    // for another save. Callers must not hold m_mutex, which snapshot locks.
    return m_deps.file.write([this] { return snapshot(); });
}

PoolSnapshot SendPool::snapshot() const
{
    std::lock_guard lock(m_mutex);
    // The generation and the rows are read under one lock; if they came from different moments,
    // PoolFile could skip newer rows or keep older ones.
    PoolSnapshot out{m_generation, {}};
    out.rows.reserve(m_rows.size());
    for (const Slot& slot : m_rows) {
        out.rows.push_back(slot.entry);
    }
    return out;
}

bool SendPool::save(const PoolSnapshot& snapshot)
{
    // For a snapshot taken earlier: if the file has meanwhile received the same or a later
    // generation, nothing is written and the result is true.
    return m_deps.file.write(snapshot);
}

std::optional<EntryId> SendPool::promote(EntryId id)
{
    std::lock_guard lock(m_mutex);
    const std::optional<std::size_t> index = indexOfLocked(id);
    if (!index) {
        return std::nullopt;
    }
    // Copied before the erase drops the slot. Erasing a sent row also lowers the boundary: with
    // boundary 3 and index 1 it becomes 2, and the row goes back in at 2, right behind the two
    // sent rows left.
    PoolEntry kept = *m_rows[*index].entry;
    eraseLocked(*index);
    kept.status = std::string(PoolEntry::kWaiting);
    // A new id: the engine may still hold the old one and must not touch the promoted row.
    const EntryId promoted = insertLocked(m_boundary, std::move(kept));
    refreshCounterLocked();
    return promoted;
}

void SendPool::deleteSent()
{
    std::lock_guard lock(m_mutex);
    const std::size_t before = m_rows.size();
    const RemovedRuns runs = eraseIfLocked([](const Slot& slot) { return slot.sent; });
    // No sent row is left, so the block is empty. It is set before the notification because each
    // change carries the boundary. A row in the block that was set back to waiting stays and can
    // be taken again.
    m_boundary = 0;
    notifyRemovedLocked(runs, before);
    refreshCounterLocked();
}

std::size_t SendPool::deleteSelected(const std::vector<EntryId>& ids)
{
    // Built before locking, so the pool is held only for one pass with a hash lookup per row.
    const std::unordered_set<EntryId> selected(ids.begin(), ids.end());
    std::lock_guard lock(m_mutex);
    const std::size_t before = m_rows.size();
    const RemovedRuns runs = eraseIfLocked([&](const Slot& slot) { return selected.contains(slot.id); });
    if (runs.empty()) {
        return 0;
    }
    // The sent block now ends after the last sent row that is left.
    const auto lastSent =
        std::find_if(m_rows.rbegin(), m_rows.rend(), [](const Slot& slot) { return slot.sent; });
    // With the rows sent, sent, waiting, lastSent stands at index 1 and its distance to rend is 2.
    // With no sent row left it equals rend and gives 0.
    m_boundary = static_cast<std::size_t>(m_rows.rend() - lastSent);
    notifyRemovedLocked(runs, before);
    refreshCounterLocked();
    return before - m_rows.size();
}

bool SendPool::deleteAll()
{
    // Asked before the lock is taken, so the pool stays usable while the dialog is open.
    if (!confirmed(m_deps.dialog, kAskDeleteAll)) {
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        clearLocked();
        refreshCounterLocked();
    }
    using File = PoolMemory::File;
    // The pool's list file is not touched here; the next save writes the pool as it then is.
    m_deps.memory.remove(
        {File::SentItems, File::CloudTaken, File::SelfSelectedTaken, File::PostingPositions});
    return true;
}

bool SendPool::autoClear(Waiter& waiter, const AutoClearFollowUp& followUp)
{
    // On false nothing has been cleared and the flag is down again. On true the engine and
    // broadcasts stay out until endAutoClear.
    if (!m_deps.flags.beginAutoClear(waiter)) {
        return false;
    }
    m_deps.log.add(kClearStarted);
    // Only copied: the sent items and their positions outlive the clear, so isDuplicate still
    // knows what was posted.
    const std::string posted = m_deps.memory.text(PoolMemory::File::SentItems);
    // The rows go before the file, and no save of the rows before can bring them back.
    std::uint64_t cleared = 0;
    {
        std::lock_guard lock(m_mutex);
        clearLocked();
        refreshCounterLocked();
        // Read under the lock that covered the clear. If the clear was generation 41, a pending
        // save of 40 is skipped by PoolFile, while one of 42 with new rows is written.
        cleared = m_generation;
    }
    m_deps.file.remove(cleared);
    emptyDownloadCaches();
    m_deps.log.add(kClearDone);
    // What was posted counts as taken, so the sources do not bring it back.
    m_deps.memory.replace(PoolMemory::File::CloudTaken, posted);
    // Both taken lists must be in place before the follow-ups below start, since these filter by
    // what was posted.
    m_deps.memory.replace(PoolMemory::File::SelfSelectedTaken, posted);
    const std::pair<const std::function<void()>*, std::string_view> followUps[] = {
        {&followUp.cloudUpdate, kCloudFollowUp}, {&followUp.selfSelectedUpdate, kSelfSelectedFollowUp}};
    for (const auto& [start, line] : followUps) {
        // An empty function means that this follow-up is not wanted.
        if (*start) {
            m_deps.log.add(line);
            (*start)();
        }
    }
    // Lowered only after the follow-ups were called, so the engine cannot begin an entry before
    // that.
    m_deps.flags.endAutoClear();
    return true;
}

void SendPool::emptyDownloadCaches() const
{
    for (const std::string_view name : kDownloadCaches) {
        const std::filesystem::path folder = m_deps.cacheFolder / name;
        std::error_code ec;
        // Errors are ignored: a folder that cannot be removed stays, and creating it again then
        // changes nothing.
        std::filesystem::remove_all(folder, ec);
        std::filesystem::create_directories(folder, ec);
    }
}

bool SendPool::isDuplicate(std::string_view itemId, std::size_t position) const
{
    return m_deps.memory.isDuplicate(itemId, position);
}

void SendPool::recordPosted(std::string_view itemId, std::size_t position)
{
    m_deps.memory.recordPosted(itemId, position);
}

std::optional<SendPool::Taken> SendPool::takeNext()
{
    std::lock_guard lock(m_mutex);
    if (m_rows.size() <= m_boundary) {
        return std::nullopt;
    }
    PoolEntry entry = *m_rows[m_boundary].entry;
    entry.status = std::string(PoolEntry::kSent);
    ++m_boundary;
    replaceLocked(m_boundary - 1, entry);
    m_lastPosition = std::max(m_lastPosition, m_deps.memory.highestPosition()) + 1;
    return Taken{.id = entry.id, .position = m_lastPosition, .entry = std::move(entry)};
}

bool SendPool::putBack(EntryId id)
{
    std::lock_guard lock(m_mutex);
    const std::optional<std::size_t> index = indexOfLocked(id);
    // The row may have been deleted, promoted under a new id or marked as waiting since it was
    // taken; then there is nothing to put back.
    if (!index || !m_rows[*index].sent) {
        return false;
    }
    PoolEntry waiting = *m_rows[*index].entry;
    waiting.status = std::string(PoolEntry::kWaiting);
    if (*index >= m_boundary) {
        // A sent mark below the sent block (set by hand): only the mark goes.
        replaceLocked(*index, std::move(waiting));
        return true;
    }
    // Rows taken after it (none unless the user promoted sent rows) stay sent above it.
    --m_boundary;
    // The usual case, the row taken last: with boundary 5 and index 4 the boundary drops to 4 and
    // the row is already in place. With index 2 it must move to 4, behind the four rows that stay
    // sent.
    if (*index == m_boundary) {
        replaceLocked(*index, std::move(waiting));
        return true;
    }
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(*index));
    notifyLocked(PoolChange::Kind::Removed, *index, 1);
    // Inserted by hand instead of through insertLocked, which would give a new id; the caller's id
    // stays valid here.
    auto row = std::make_shared<const PoolEntry>(std::move(waiting));
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(m_boundary), Slot{row->id, false, row});
    notifyLocked(PoolChange::Kind::Inserted, m_boundary, 1, {std::move(row)});
    return true;
}

bool SendPool::setColumn(EntryId id, PoolColumn column, std::string value)
{
    std::lock_guard lock(m_mutex);
    const std::optional<std::size_t> index = indexOfLocked(id);
    if (!index) {
        return false;
    }
    PoolEntry changed = *m_rows[*index].entry;
    changed.column(column) = std::move(value);
    // Setting the status this way updates the sent mark but not the boundary, so the row keeps its
    // place and its turn.
    replaceLocked(*index, std::move(changed));
    return true;
}

bool SendPool::remove(EntryId id)
{
    std::lock_guard lock(m_mutex);
    const std::optional<std::size_t> index = indexOfLocked(id);
    if (!index) {
        return false;
    }
    // Also lowers the boundary when the row lies in the sent block.
    eraseLocked(*index);
    refreshCounterLocked();
    return true;
}

std::optional<PoolEntry> SendPool::entry(EntryId id) const
{
    std::lock_guard lock(m_mutex);
    const std::optional<std::size_t> index = indexOfLocked(id);
    return index ? std::optional<PoolEntry>(*m_rows[*index].entry) : std::nullopt;
}

bool SendPool::setText(EntryId id, std::string text)
{
    return setColumn(id, PoolColumn::Text, std::move(text));
}

std::optional<std::size_t> SendPool::positionOf(EntryId id) const
{
    std::lock_guard lock(m_mutex);
    // Holds only for this moment; the next insertion or deletion may shift the row, so the id is
    // what to keep.
    return indexOfLocked(id);
}

std::vector<PoolEntry> SendPool::rows() const
{
    std::lock_guard lock(m_mutex);
    std::vector<PoolEntry> out;
    out.reserve(m_rows.size());
    for (const Slot& slot : m_rows) {
        // Copies every entry's strings, unlike snapshot, which shares the rows.
        out.push_back(*slot.entry);
    }
    return out;
}

std::size_t SendPool::size() const
{
    std::lock_guard lock(m_mutex);
    return m_rows.size();
}

std::size_t SendPool::boundary() const
{
    std::lock_guard lock(m_mutex);
    return m_boundary;
}

bool SendPool::hasWaiting() const
{
    std::lock_guard lock(m_mutex);
    return m_rows.size() > m_boundary;
}

void SendPool::addObserver(Observer observer)
{
    std::lock_guard lock(m_mutex);
    // Receives only the changes from now on; a view that needs the current rows as well uses
    // follow.
    m_observers.push_back(std::move(observer));
}

void SendPool::follow(Observer observer)
{
    std::lock_guard lock(m_mutex);
    std::vector<PoolRow> rows;
    rows.reserve(m_rows.size());
    for (const Slot& slot : m_rows) {
        rows.push_back(slot.entry);
    }
    // Sent under the lock that also covers the registration, so no change can fall between these
    // rows and the first one reported. It carries the current generation without raising it, as
    // nothing changed.
    observer(
        PoolChange{PoolChange::Kind::Reset, 0, 0, std::move(rows), m_rows.size(), m_boundary, m_generation});
    m_observers.push_back(std::move(observer));
}

std::optional<std::size_t> SendPool::indexOfLocked(EntryId id) const
{
    // A linear search over the id kept in each slot, without following the pointer to the entry.
    const auto pos =
        std::find_if(m_rows.begin(), m_rows.end(), [id](const Slot& slot) { return slot.id == id; });
    if (pos == m_rows.end()) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(pos - m_rows.begin());
}

EntryId SendPool::insertLocked(std::size_t position, PoolEntry entry)
{
    // Ids only count up, so the id of a deleted row never comes to mean another row.
    entry.id = m_nextId++;
    auto row = std::make_shared<const PoolEntry>(std::move(entry));
    m_rows.insert(m_rows.begin() + static_cast<std::ptrdiff_t>(position), Slot{row->id, row->isSent(), row});
    // Read before row is moved into the notification below.
    const EntryId id = row->id;
    notifyLocked(PoolChange::Kind::Inserted, position, 1, {std::move(row)});
    return id;
}

void SendPool::insertManyLocked(std::size_t position, std::vector<PoolEntry> entries)
{
    // Nothing to insert, so no change is published and the generation stays.
    if (entries.empty()) {
        return;
    }
    Rows fresh;
    std::vector<PoolRow> inserted;
    fresh.reserve(entries.size());
    inserted.reserve(entries.size());
    for (PoolEntry& entry : entries) {
        entry.id = m_nextId++;
        auto row = std::make_shared<const PoolEntry>(std::move(entry));
        fresh.push_back({row->id, row->isSent(), row});
        inserted.push_back(std::move(row));
    }
    const auto at = m_rows.begin() + static_cast<std::ptrdiff_t>(position);
    // One insertion shifts the rows behind it once; inserting singly would shift them for every
    // saved row.
    m_rows.insert(at, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    notifyLocked(PoolChange::Kind::Inserted, position, inserted.size(), std::move(inserted));
}

void SendPool::eraseLocked(std::size_t index)
{
    m_rows.erase(m_rows.begin() + static_cast<std::ptrdiff_t>(index));
    // Done before notifying, which reports the boundary as it then stands.
    if (index < m_boundary) {
        --m_boundary;
    }
    notifyLocked(PoolChange::Kind::Removed, index, 1);
}

template <typename Pred> SendPool::RemovedRuns SendPool::eraseIfLocked(Pred pred)
{
    // Compacts in one pass, remembering the runs of removed rows by their positions before.
    RemovedRuns runs;
    std::size_t kept = 0;
    for (std::size_t i = 0; i < m_rows.size(); ++i) {
        if (!pred(m_rows[i])) {
            if (kept != i) {
                m_rows[kept] = std::move(m_rows[i]);
            }
            ++kept;
            continue;
        }
        // A row right after the last run extends it: removing the rows 1, 2 and 5 gives the runs
        // (1, 2) and (5, 1).
        if (!runs.empty() && runs.back().first + runs.back().second == i) {
            ++runs.back().second;
        } else {
            runs.emplace_back(i, 1);
        }
    }
    m_rows.resize(kept);
    return runs;
}

void SendPool::notifyRemovedLocked(const RemovedRuns& runs, std::size_t rowsBefore)
{
    // The last run first, so that every run's positions still hold when it is applied.
    std::size_t count = rowsBefore;
    for (auto run = runs.rbegin(); run != runs.rend(); ++run) {
        // m_rows already has its final size, so the size after each step is counted down. From 6
        // rows with the runs (1, 2) and (5, 1), the first change reports 5 rows and the second 3.
        count -= run->second;
        publishLocked(PoolChange{PoolChange::Kind::Removed, run->first, run->second, {}, count, m_boundary});
    }
}

void SendPool::clearLocked()
{
    m_rows.clear();
    m_boundary = 0;
    // A Reset without rows tells the views that the pool is empty.
    notifyLocked(PoolChange::Kind::Reset, 0, 0);
}

void SendPool::notifyLocked(PoolChange::Kind kind, std::size_t first, std::size_t count,
                            std::vector<PoolRow> rows)
{
    // Size and boundary are read here, so the rows and m_boundary must be updated before this
    // call.
    publishLocked(PoolChange{kind, first, count, std::move(rows), m_rows.size(), m_boundary});
}

void SendPool::replaceLocked(std::size_t index, PoolEntry changed)
{
    Slot& slot = m_rows[index];
    // Read before changed is moved from. The mark in the slot must follow the status, as
    // deleteSent and putBack rely on it.
    slot.sent = changed.isSent();
    // Snapshots and views that hold the old row keep it unchanged.
    slot.entry = std::make_shared<const PoolEntry>(std::move(changed));
    notifyLocked(PoolChange::Kind::Changed, index, 1, {slot.entry});
}

void SendPool::publishLocked(PoolChange change)
{
    // Raised before the observers run, and once per published change, so a snapshot taken later
    // always has a number at least as high as the changes it contains.
    change.generation = ++m_generation;
    for (const auto& observer : m_observers) {
        observer(change);
    }
}

void SendPool::refreshCounterLocked()
{
    // Counts all rows, the sent ones included, so marking a row as sent needs no refresh.
    m_deps.statusLine.setPoolCount(m_rows.size());
}
