/*
 * Runs the pool under three kinds of thread at once and then checks that the numbers add up.
 * Source threads add 4500 rows, an engine thread takes, writes to and removes rows, and a user
 * thread deletes and promotes them. The engine runs until the sources have finished and nothing
 * waits, and the user runs until the engine has finished, so the joins at the end follow that
 * order. The sets and the deletion count are each written by one thread and read by the main
 * thread only after the joins, so they need no lock.
 */
#include "PoolFixture.h"

#include <random>
#include <set>
#include <thread>

namespace {

using ConcurrencyTest = PoolFixture;

// Source and index make each text unique, so a text can stand for its row in the sets: source 2,
// row 15 gives "2-15".
std::string rowText(int source, int i)
{
    return std::to_string(source) + "-" + std::to_string(i);
}

// Sources append, the engine takes rows (writing to them and deleting some as failures) and the
// user deletes and promotes selected rows, all at once. Afterwards every row is accounted for, the
// engine's writes landed on its own rows, and a view that followed the changes shows the pool.
TEST_F(ConcurrencyTest, EveryRowIsAccountedFor)
{
    constexpr int kSources = 3;
    constexpr int kRowsPerSource = 1500;
    PoolMirror mirror;
    pool.addObserver([&](const PoolChange& c) { mirror.apply(c); });

    std::atomic<int> sourcesRunning{kSources};
    std::vector<std::jthread> sources;
    for (int s = 0; s < kSources; ++s) {
        sources.emplace_back([&, s] {
            for (int i = 0; i < kRowsPerSource; ++i) {
                const std::string text = rowText(s, i);
                if (i % 10 == 0) {
                    pool.insertPriority("", text, "好单推荐", std::string(PoolEntry::kLinked));
                } else {
                    pool.append("", text, "青鸟（云数据）", std::string(PoolEntry::kLinked));
                }
            }
            --sourcesRunning;
        });
    }

    std::set<std::string> engineRemoved;
    std::atomic<bool> engineDone{false};
    std::jthread engine([&] {
        int taken = 0;
        // The count is read before the pool: once it is 0 every row is in, so finding nothing
        // waiting then cannot miss a late one.
        while (sourcesRunning > 0 || pool.hasWaiting()) {
            const auto entry = pool.takeNext();
            if (!entry) {
                std::this_thread::yield();
                continue;
            }
            EXPECT_EQ(entry->entry.status, "已发");
            pool.setColumn(entry->id, PoolColumn::Images, "img:" + entry->entry.text);
            // Every third row taken plays a failure. If the user deleted it first, remove returns
            // false and the row stays in the user's count alone.
            if (++taken % 3 == 0 && pool.remove(entry->id)) {
                engineRemoved.insert(entry->entry.text);
            }
        }
        engineDone = true;
    });

    std::set<std::string> userSelected;
    std::size_t userDeleted = 0;
    std::jthread user([&] {
        std::mt19937 random(7);
        while (!engineDone) {
            const std::vector<PoolEntry> shown = pool.rows();
            if (shown.empty()) {
                std::this_thread::yield();
                continue;
            }
            std::uniform_int_distribution<std::size_t> pick(0, shown.size() - 1);
            std::vector<EntryId> selected;
            for (int i = 0; i < 3; ++i) {
                const PoolEntry& row = shown[pick(random)];
                selected.push_back(row.id);
                userSelected.insert(row.text);
            }
            // The three picks can repeat or be gone already, so the returned count is added, not
            // 3.
            userDeleted += pool.deleteSelected(selected);
            pool.promote(shown[pick(random)].id);
        }
    });
    // Destroying a jthread joins it, so all rows are in after this line.
    sources.clear();
    engine.join();
    user.join();

    const std::vector<PoolEntry> rows = pool.rows();
    std::set<std::string> remaining;
    const std::size_t boundary = pool.boundary();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const PoolEntry& row = rows[i];
        EXPECT_TRUE(remaining.insert(row.text).second) << "twice in the pool: " << row.text;
        EXPECT_FALSE(engineRemoved.contains(row.text)) << row.text;
        // Sent rows must form one unbroken block: with a boundary of 5, rows 0 to 4 are sent and
        // the rest wait.
        EXPECT_EQ(row.isSent(), i < boundary) << "row " << i << " of " << rows.size();
        if (!row.images.empty()) {
            EXPECT_EQ(row.images, "img:" + row.text) << "the engine wrote to another row";
        }
    }
    std::size_t missing = 0;
    for (int s = 0; s < kSources; ++s) {
        for (int i = 0; i < kRowsPerSource; ++i) {
            const std::string text = rowText(s, i);
            if (!remaining.contains(text) && !engineRemoved.contains(text)) {
                ++missing;
                EXPECT_TRUE(userSelected.contains(text)) << "lost: " << text;
            }
        }
    }
    EXPECT_EQ(missing, userDeleted);
    EXPECT_EQ(rows.size() + engineRemoved.size() + userDeleted,
              static_cast<std::size_t>(kSources * kRowsPerSource));
    EXPECT_EQ(poolLabel(), "发送池：" + std::to_string(rows.size()) + " 条");
    // The mirror takes no lock of its own, so it matches only if changes arrive one at a time and
    // in order.
    EXPECT_EQ(mirror.rows, rows);
    EXPECT_EQ(mirror.boundary, boundary);
}

} // namespace
