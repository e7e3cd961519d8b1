#include "PoolFixture.h"

#include <gmock/gmock.h>

#include <set>

namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

using SendPoolTest = PoolFixture;

TEST_F(SendPoolTest, PriorityRowsGoToTheBoundaryAndOthersToTheBottom)
{
    PoolMirror mirror;
    // The observer is added while the pool is still empty, so the mirror starts out equal to it
    // and needs no first copy.
    pool.addObserver([&](const PoolChange& c) { mirror.apply(c); });
    // Gives r0 to r2 sent and r3 and r4 waiting, so the priority row lands at index 3, ahead of
    // r3, while the appended one goes below r4.
    fill(5, 3);
    pool.insertPriority("pic.jpg", "p", "Q群：1，发单号：2", std::string(PoolEntry::kUnlinked));
    pool.append("", "z", "青鸟（云数据）", std::string(PoolEntry::kLinked));

    EXPECT_THAT(layout(), ElementsAre("r0*", "r1*", "r2*", "p", "r3", "r4", "z"));
    EXPECT_EQ(pool.boundary(), 3u);
    EXPECT_EQ(poolLabel(), "发送池：7 条");
    const auto next = pool.takeNext();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->entry.text, "p");
    EXPECT_EQ(next->entry.images, "pic.jpg");
    EXPECT_EQ(next->entry.source, "Q群：1，发单号：2");
    EXPECT_EQ(next->entry.kind, "无链文案");
    EXPECT_EQ(mirror.rows, pool.rows());
    // Taking p moved the boundary from 3 to 4, and the mirror has to learn this from the reported
    // change.
    EXPECT_EQ(mirror.boundary, 4u);
}

TEST_F(SendPoolTest, AFollowerJoiningLateMirrorsTheRowsFromThen)
{
    const std::vector<EntryId> ids = fill(4, 2);
    PoolMirror mirror;
    // The mirror is empty and the pool is not: follow has to hand over the present rows and
    // boundary before any later change, or the mirror's indexes would not fit.
    pool.follow([&](const PoolChange& c) { mirror.apply(c); });
    EXPECT_EQ(mirror.rows, pool.rows());
    EXPECT_EQ(mirror.boundary, 2u);
    pool.append("", "late", "src", std::string(PoolEntry::kLinked));
    pool.remove(ids[2]);
    ASSERT_TRUE(pool.takeNext());
    // By now r0, r1 and r3 are sent and r2 is removed, so only "late" is left and the boundary is
    // back at 0.
    pool.deleteSent();
    EXPECT_EQ(mirror.rows, pool.rows());
    EXPECT_EQ(mirror.boundary, pool.boundary());
}

TEST_F(SendPoolTest, PromoteMakesTheRowTheNextToPost)
{
    // A waiting row moves up to the boundary, which stays: r7 goes to index 3. A sent row leaves
    // the sent block and waits again, so the boundary drops by one: without r1 the block is r0 and
    // r2, and r1 follows at index 2.
    const struct {
        const char* name;
        int sent;
        int promoted; // row index; -1: a row that is gone
        std::vector<std::string> layout;
        std::size_t boundary;
    } cases[] = {
        {"waiting row below the boundary",
         3,
         7,
         {"r0*", "r1*", "r2*", "r7", "r3", "r4", "r5", "r6", "r8"},
         3},
        {"sent row", 3, 1, {"r0*", "r2*", "r1", "r3", "r4", "r5", "r6", "r7", "r8"}, 2},
        {"first waiting row", 3, 3, {"r0*", "r1*", "r2*", "r3", "r4", "r5", "r6", "r7", "r8"}, 3},
        {"nothing selected", 3, -1, {"r0*", "r1*", "r2*", "r3", "r4", "r5", "r6", "r7", "r8"}, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearPool();
        const auto ids = fill(9, c.sent);
        const auto promoted = pool.promote(c.promoted < 0 ? EntryId{999999} : ids[c.promoted]);
        // A row that is gone gives an empty result and leaves order and boundary as they were.
        EXPECT_EQ(promoted.has_value(), c.promoted >= 0);
        EXPECT_THAT(layout(), ElementsAreArray(c.layout));
        EXPECT_EQ(pool.boundary(), c.boundary);
        EXPECT_EQ(poolLabel(), "发送池：9 条");
        if (promoted) {
            EXPECT_EQ(pool.takeNext()->id, *promoted);
        }
    }
}

TEST_F(SendPoolTest, DeleteSelectedPutsTheBoundaryAfterTheLastSentRow)
{
    // The boundary is counted from the sent rows that are left. Deleting r4 and r1 leaves r0 and
    // r2 sent, so it is 2; deleting all three sent rows gives 0; deleting waiting rows leaves it
    // at 3. The first and third selections are not in row order, which must make no difference.
    const struct {
        const char* name;
        std::vector<int> selected;
        std::vector<std::string> layout;
        std::size_t boundary;
    } cases[] = {
        {"one sent, one waiting", {4, 1}, {"r0*", "r2*", "r3", "r5"}, 2},
        {"the whole sent block", {0, 1, 2}, {"r3", "r4", "r5"}, 0},
        {"waiting rows only", {5, 3}, {"r0*", "r1*", "r2*", "r4"}, 3},
        {"nothing", {}, {"r0*", "r1*", "r2*", "r3", "r4", "r5"}, 3},
    };
    PoolMirror mirror;
    // One mirror follows all the cases, including the clearing and filling between them, so an
    // error in one would carry over into the next.
    pool.addObserver([&](const PoolChange& ch) { mirror.apply(ch); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearPool();
        const auto ids = fill(6, 3);
        std::vector<EntryId> selected;
        for (const int i : c.selected) {
            selected.push_back(ids[i]);
        }
        EXPECT_EQ(pool.deleteSelected(selected), c.selected.size());
        EXPECT_THAT(layout(), ElementsAreArray(c.layout));
        EXPECT_EQ(pool.boundary(), c.boundary);
        EXPECT_EQ(poolLabel(), "发送池：" + std::to_string(c.layout.size()) + " 条");
        EXPECT_EQ(mirror.rows, pool.rows());
        EXPECT_EQ(mirror.boundary, c.boundary);
    }
}

TEST_F(SendPoolTest, DeleteSelectedFollowsSentRowsWhereverTheyAre)
{
    // A sent row below waiting ones (its status written directly) still ends the sent block.
    const auto ids = fill(7, 0);
    pool.setColumn(ids[5], PoolColumn::Status, std::string(PoolEntry::kSent));
    pool.deleteSelected({ids[0]});
    // r5 moved from index 5 to 4 when r0 went, and the boundary lies just after it, although r1 to
    // r4 above it still wait.
    EXPECT_EQ(pool.boundary(), 5u);
}

TEST_F(SendPoolTest, DeleteSentRemovesEverySentRow)
{
    PoolMirror mirror;
    pool.addObserver([&](const PoolChange& c) { mirror.apply(c); });
    const auto ids = fill(8, 3);
    pool.setColumn(ids[6], PoolColumn::Status, std::string(PoolEntry::kSent));
    // Goes by each row's status, not by the boundary: r6 lies below waiting rows and is removed
    // together with r0 to r2.
    pool.deleteSent();
    EXPECT_THAT(layout(), ElementsAre("r3", "r4", "r5", "r7"));
    EXPECT_EQ(pool.boundary(), 0u);
    EXPECT_EQ(poolLabel(), "发送池：4 条");
    EXPECT_EQ(mirror.rows, pool.rows());
}

TEST_F(SendPoolTest, DeleteAllAsksFirst)
{
    fill(4, 2);
    pool.recordPosted("600000000001", 1);
    memory.appendRecord(PoolMemory::File::CloudTaken, "600000000002");
    memory.appendRecord(PoolMemory::File::SelfSelectedTaken, "600000000003");
    const auto memoryFiles = [&] {
        std::vector<bool> present;
        for (const auto f : {PoolMemory::File::SentItems, PoolMemory::File::PostingPositions,
                             PoolMemory::File::CloudTaken, PoolMemory::File::SelfSelectedTaken}) {
            present.push_back(std::filesystem::exists(memory.path(f)));
        }
        return present;
    };
    // All four files must exist first, or finding them gone after the deletion would prove
    // nothing.
    ASSERT_THAT(memoryFiles(), ElementsAre(true, true, true, true));

    dialog.answer({MessageDialog::kCancel});
    EXPECT_FALSE(pool.deleteAll());
    EXPECT_THAT(dialog.questions, ElementsAre("是否删除所有数据？"));
    EXPECT_EQ(pool.size(), 4u);
    EXPECT_EQ(pool.boundary(), 2u);
    EXPECT_THAT(memoryFiles(), ElementsAre(true, true, true, true));
    // The item was recorded for entry 1, so asking for entry 2 finds a duplicate as long as the
    // memory is intact.
    EXPECT_TRUE(pool.isDuplicate("600000000001", 2));

    dialog.answer({MessageDialog::kOk});
    EXPECT_TRUE(pool.deleteAll());
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(pool.boundary(), 0u);
    EXPECT_EQ(poolLabel(), "发送池：0 条");
    EXPECT_THAT(memoryFiles(), ElementsAre(false, false, false, false));
    // The records held in memory have to go together with their files, or the deleted item would
    // still be refused.
    EXPECT_FALSE(pool.isDuplicate("600000000001", 2));
}

TEST_F(SendPoolTest, EngineTakesWaitingRowsInOrder)
{
    fill(3, 0);
    std::set<std::size_t> numbers;
    for (const char* text : {"r0", "r1", "r2"}) {
        const auto taken = pool.takeNext();
        ASSERT_TRUE(taken);
        EXPECT_EQ(taken->entry.text, text);
        EXPECT_EQ(taken->entry.status, "已发");
        // Taking a row marks the pool's own row as sent, not just the entry handed to the engine.
        EXPECT_EQ(pool.entry(taken->id)->status, "已发");
        numbers.insert(taken->position);
    }
    EXPECT_FALSE(pool.takeNext());
    EXPECT_FALSE(pool.hasWaiting());
    EXPECT_EQ(pool.boundary(), 3u);

    // The posted-item memory's numbers stay apart once the sent rows are gone and the boundary
    // counts from 0 again.
    pool.deleteSent();
    fill(1, 1);
    numbers.insert(pool.rows().at(0).id);
    // Three positions and the new row's id make four different numbers. A repeated one would make
    // the duplicate check take the new entry for an earlier one and let the same item through.
    EXPECT_EQ(numbers.size(), 4u);
}

// An entry that reached no group goes back to where it was: the first waiting row.
TEST_F(SendPoolTest, APutBackEntryIsTheNextToPostAgain)
{
    PoolMirror mirror;
    pool.addObserver([&](const PoolChange& c) { mirror.apply(c); });
    fill(4, 1);
    const auto taken = pool.takeNext(); // r1
    ASSERT_TRUE(taken);
    pool.insertPriority("", "p", "人工转换", std::string(PoolEntry::kLinked));

    ASSERT_TRUE(pool.putBack(taken->id));
    EXPECT_THAT(layout(), ElementsAre("r0*", "r1", "p", "r2", "r3"));
    EXPECT_EQ(pool.boundary(), 1u);
    EXPECT_EQ(mirror.rows, pool.rows());
    EXPECT_EQ(mirror.boundary, 1u);
    const auto again = pool.takeNext();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->id, taken->id);
    // Its first take posted nothing, so nothing was recorded under its number: a new one is given.
    EXPECT_GT(again->position, taken->position);

    // A waiting row, or one the user deleted, is left alone.
    EXPECT_FALSE(pool.putBack(pool.rows().at(2).id));
    pool.deleteSent();
    EXPECT_FALSE(pool.putBack(taken->id));
    EXPECT_THAT(layout(), ElementsAre("p", "r2", "r3"));

    // Rows marked sent below it since: it goes to the end of the sent block.
    const auto first = pool.takeNext(); // p
    ASSERT_TRUE(first);
    pool.setColumn(pool.rows().at(1).id, PoolColumn::Status, "已发");
    pool.deleteSelected({pool.rows().at(2).id});
    ASSERT_THAT(layout(), ElementsAre("p*", "r2*"));
    ASSERT_TRUE(pool.putBack(first->id));
    EXPECT_THAT(layout(), ElementsAre("r2*", "p"));
    EXPECT_EQ(pool.boundary(), 1u);
    EXPECT_EQ(mirror.rows, pool.rows());
}

// The engine holds its entry by id: rows deleted above it while it posts do not move its writes.
TEST_F(SendPoolTest, EngineFindsItsEntryAfterRowsAboveAreDeleted)
{
    const auto ids = fill(6, 2);
    const auto taken = pool.takeNext(); // r2, position 3
    ASSERT_TRUE(taken);
    pool.deleteSelected({ids[0]});
    // r2 has moved from index 2 to 1 and p now stands at index 2, so a write by the old index
    // would hit p.
    pool.insertPriority("", "p", "人工转换", std::string(PoolEntry::kLinked));

    EXPECT_TRUE(pool.setColumn(taken->id, PoolColumn::Images, "cache/images/x.jpg"));
    EXPECT_EQ(pool.entry(taken->id)->images, "cache/images/x.jpg");
    EXPECT_EQ(pool.entry(ids[1])->images, "");

    // The failure ending deletes the engine's row, not the row now at its old position.
    EXPECT_TRUE(pool.remove(taken->id));
    EXPECT_THAT(layout(), ElementsAre("r1*", "p", "r3", "r4", "r5"));
    // The removed row was one of two sent rows, so the boundary drops from 2 to 1 and p stays the
    // next to take.
    EXPECT_EQ(pool.boundary(), 1u);
    EXPECT_EQ(pool.takeNext()->entry.text, "p");

    // Once the user deleted it, the engine's writes find nothing.
    pool.deleteSent();
    // The row is gone, so both calls return false and leave the other rows as they are.
    EXPECT_FALSE(pool.setColumn(taken->id, PoolColumn::Status, "已发"));
    EXPECT_FALSE(pool.remove(taken->id));
    EXPECT_THAT(layout(), ElementsAre("r3", "r4", "r5"));
}

TEST_F(SendPoolTest, RemovingAWaitingRowKeepsTheBoundary)
{
    const auto ids = fill(5, 2);
    EXPECT_TRUE(pool.remove(ids[3]));
    // r3 lies below the boundary, so removing it changes the size but not the number of sent rows
    // above.
    EXPECT_EQ(pool.boundary(), 2u);
    EXPECT_EQ(poolLabel(), "发送池：4 条");
}

TEST_F(SendPoolTest, PreviewReadsAndWritesTheTextById)
{
    const auto ids = fill(3, 0);
    // Moves r1 to index 0, so the reads and writes below succeed only if they go by id.
    pool.deleteSelected({ids[0]});
    EXPECT_EQ(pool.entry(ids[1])->text, "r1");
    EXPECT_TRUE(pool.setText(ids[1], "改过的文案\r\n第二行"));
    EXPECT_THAT(layout(), ElementsAre("改过的文案\r\n第二行", "r2"));
    // A deleted row gives an empty entry, and setting its text returns false without touching
    // another row.
    EXPECT_FALSE(pool.entry(ids[0]));
    EXPECT_FALSE(pool.setText(ids[0], "x"));
}

// The number an entry is taken under is never one the posted-item memory already knows: not after
// a promote renumbered the rows, and not in a pool started again over the same memory files.
TEST_F(SendPoolTest, ATakeNeverPassesAsAnEntryThatPostedBefore)
{
    const std::string item = "600000000001";
    pool.append("", item, "人工转换", std::string(PoolEntry::kLinked));
    const auto posted = pool.takeNext();
    ASSERT_TRUE(posted);
    pool.recordPosted(item, posted->position); // a group got it

    // The same row posted again by hand is another posting of the item.
    const std::optional<EntryId> promoted = pool.promote(posted->id);
    ASSERT_TRUE(promoted);
    const auto again = pool.takeNext();
    ASSERT_TRUE(again);
    EXPECT_TRUE(pool.isDuplicate(item, again->position));

    // The program started again: a new pool numbers its rows from the start.
    std::mutex otherMutex;
    PoolFile otherFile{root.path() / "config" / "other.qz", otherMutex};
    PoolMemory restartedMemory{root.path() / "cache" / "cf"};
    SendPool restarted{{otherFile, restartedMemory, log, statusLine, dialog, flags, root.path() / "cache"}};
    restarted.append("", item, "人工转换", std::string(PoolEntry::kLinked));
    const auto fresh = restarted.takeNext();
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(restarted.isDuplicate(item, fresh->position));
    restarted.recordPosted("600000000002", fresh->position);
    EXPECT_FALSE(restarted.isDuplicate("600000000002", fresh->position));
}

} // namespace
