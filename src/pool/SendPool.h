#pragma once

#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/MessageDialog.h"
#include "platform/Waiter.h"
#include "pool/CoordinationFlags.h"
#include "pool/PoolChange.h"
#include "pool/PoolEntry.h"
#include "pool/PoolFile.h"
#include "pool/PoolMemory.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The queue of deals waiting to be posted (超级列表框_发送池). It always reads: a block of sent rows
// at the top, whose size is the send-block boundary, then the waiting rows in posting order.
//
// Sources, the user's menu, the preview and the send engine share it from their own threads: one
// lock makes each operation one step. Rows are addressed by their EntryId, so a row keeps its
// identity while others are inserted and deleted around it.
class SendPool {
public:
    struct Deps {
        PoolFile& file;
        PoolMemory& memory;
        ActivityLog& log;
        StatusLine& statusLine;
        MessageDialog& dialog;
        CoordinationFlags& flags;
        std::filesystem::path cacheFolder; // cache/: the auto-clear empties its download caches
    };

    static constexpr std::size_t kManyRows = 1000;

    explicit SendPool(Deps deps);

    // A waiting row at the boundary, ahead of every waiting row (priority sources).
    EntryId insertPriority(std::string images, std::string text, std::string source, std::string kind);
    // A waiting row at the bottom.
    EntryId append(std::string images, std::string text, std::string source, std::string kind);

    // The start-up load of config/fsc.qz: asks whether to drop the old rows (and, above
    // kManyRows rows, whether to clear them), keeps the waiting ones and rebuilds the memory of
    // taken items from them. The rows go in at the boundary.
    void load();
    // Replaces config/fsc.qz with the current rows. False when the file could not be written.
    bool save();
    // The rows as they are now, cheaply: for a save written on another thread.
    PoolSnapshot snapshot() const;
    // Writes a snapshot, unless the file already holds newer rows.
    bool save(const PoolSnapshot& snapshot);

    // The menu. promote moves the row to the boundary as a waiting row, so it is posted next, and
    // returns the promoted row's new id; nullopt when the row is gone.
    std::optional<EntryId> promote(EntryId id);
    void deleteSent();
    // Deletes the rows that are still there and returns how many.
    std::size_t deleteSelected(const std::vector<EntryId>& ids);
    // Asks first; true when everything, memory files included, was deleted.
    bool deleteAll();

    // What the auto-clear starts once the pool is empty; an empty function is not started.
    struct AutoClearFollowUp {
        std::function<void()> cloudUpdate;        // 选择框_开始自动更新云端 ticked
        std::function<void()> selfSelectedUpdate; // 选择框_开始同步自选 ticked and an account set
    };
    // One tick of the auto-clear timer: waits its turn (see CoordinationFlags), then empties the
    // pool and the download caches. The file work runs on the calling thread, so call it on a
    // worker. False when the run was stopped while waiting (nothing was cleared).
    bool autoClear(Waiter& waiter, const AutoClearFollowUp& followUp = {});

    // The posted-item memory: isDuplicate while an entry is prepared, recordPosted once a group
    // got it; position is the number takeNext() gave the entry.
    bool isDuplicate(std::string_view itemId, std::size_t position) const;
    void recordPosted(std::string_view itemId, std::size_t position);

    // The send engine's steps.
    struct Taken {
        EntryId id = 0;
        // The number the posted-item memory records for this take of the entry: above every
        // number the memory holds, also one written before a restart, so a later entry with a
        // posted item never passes as the entry that posted it. An entry is recorded only once
        // a group got it, so one put back has no record to lose when it is taken again.
        std::size_t position = 0;
        PoolEntry entry;
    };
    // Marks the first waiting row sent and moves the boundary past it; nullopt when none waits.
    std::optional<Taken> takeNext();
    // Undoes a take: the sent row goes back to waiting as the next to post. False when the row
    // is gone or not sent.
    bool putBack(EntryId id);
    // False when the row is gone.
    bool setColumn(EntryId id, PoolColumn column, std::string value);
    // Deletes the row, keeping the boundary on the sent block. False when it is already gone.
    bool remove(EntryId id);

    // Reading, and the preview's data side.
    std::optional<PoolEntry> entry(EntryId id) const;
    bool setText(EntryId id, std::string text);
    std::optional<std::size_t> positionOf(EntryId id) const;
    std::vector<PoolEntry> rows() const;
    std::size_t size() const;
    std::size_t boundary() const;
    bool hasWaiting() const;

    // Observers run under the pool's lock, in the changing thread, in the order of the changes:
    // keep them short and never call back into the pool (a view posts the change to its thread).
    using Observer = std::function<void(const PoolChange&)>;
    void addObserver(Observer observer);
    // Adds an observer that first hears of the rows as they are now (a Reset holding them), under
    // the same lock as the changes after it: it can mirror the rows whenever it starts.
    void follow(Observer observer);

private:
    // The id and the sent mark mirror the row's beside the pointer, so the scans for a row or for
    // sent rows run over contiguous memory.
    struct Slot {
        EntryId id = 0;
        bool sent = false;
        PoolRow entry;
    };
    using Rows = std::vector<Slot>;
    using RemovedRuns = std::vector<std::pair<std::size_t, std::size_t>>; // first, count

    EntryId insertAt(bool atBoundary, PoolEntry entry);
    // The helpers below expect m_mutex held.
    std::optional<std::size_t> indexOfLocked(EntryId id) const;
    EntryId insertLocked(std::size_t position, PoolEntry entry);
    void insertManyLocked(std::size_t position, std::vector<PoolEntry> entries);
    void eraseLocked(std::size_t index);
    // Deletes every row whose slot matches; the caller reports the runs once the boundary is right.
    template <typename Pred> RemovedRuns eraseIfLocked(Pred pred);
    void notifyRemovedLocked(const RemovedRuns& runs, std::size_t rowsBefore);
    void clearLocked();
    // Tells the observers of a change, with the row count and boundary as they now are.
    void notifyLocked(PoolChange::Kind kind, std::size_t first, std::size_t count,
                      std::vector<PoolRow> rows = {});
    // Replaces the row of slot with changed (a copy of it with an edit) and tells the observers.
    void replaceLocked(std::size_t index, PoolEntry changed);
    void publishLocked(PoolChange change);
    void refreshCounterLocked();

    void emptyDownloadCaches() const;
    std::vector<PoolEntry> readSavedRows();
    void keepDamagedCopy(const std::string& bytes, std::size_t rows) const;

    Deps m_deps;
    mutable std::mutex m_mutex;
    Rows m_rows;
    std::size_t m_boundary = 0;
    EntryId m_nextId = 1;
    std::size_t m_lastPosition = 0; // the last number takeNext gave
    std::uint64_t m_generation = 0; // counts the changes of the rows
    std::vector<Observer> m_observers;
};
