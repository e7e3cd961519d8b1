/*
 * Checks what the pool takes from its file on load and what a save leaves there. A load first asks
 * whether to drop the old data and, with more than 1000 rows, asks a second time; OK drops and
 * Cancel keeps. Of the rows kept, only the waiting ones enter the pool, and their item ids go into
 * both files of taken items. Saves write snapshots that have an order among themselves, so a late
 * write of older rows changes nothing. The scripted dialog gives the answers and records the
 * questions, so each test sets its answers before it loads.
 */
#include "PoolFixture.h"

#include "fakes/FakeWaiter.h"
#include "settings/FileUtil.h"

#include <gmock/gmock.h>

namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr int kOk = MessageDialog::kOk;
constexpr int kCancel = MessageDialog::kCancel;
constexpr const char* kDropOld = "是否删除旧数据？";
constexpr const char* kDropMany = "旧数据过多，很多商品已过期，是否清空旧数据？";

// The values stand in the file's column order: status, images, text, source, kind. The text is
// therefore at index 2, where the snapshot test reads it.
ListFile::Row row(const std::string& status, const std::string& text)
{
    return {status, "", text, "青鸟（云数据）", "有链文案"};
}

struct LoadSaveTest : PoolFixture {
    void writePoolFile(const std::vector<ListFile::Row>& rows)
    {
        ASSERT_TRUE(ListFile::write(file.path(), rows, PoolEntry::kColumns));
    }
    // The marker tells a file that does not exist from one that is empty.
    std::string takenText(PoolMemory::File f) const
    {
        return FileUtil::readFile(memory.path(f)).value_or("<missing>");
    }
};

// 3 sent rows and 5 waiting ones, of which one has no usable item id and one an id of 9 digits.
std::vector<ListFile::Row> mixedRows()
{
    // The waiting rows also cover the limits of an item id: the 9 digits of 123456789 are
    // accepted, the 8 digits of 12345678 are not. In the second row the id has a line of text
    // before its link and another parameter after it, and only the digits may be taken.
    return {
        row("已发", "https://item.taobao.com/item.htm?id=600000000001"),
        row("未发", "好物\r\nhttps://item.taobao.com/item.htm?id=600000000002&pvid=77"),
        row("已发", "https://item.taobao.com/item.htm?id=600000000003"),
        row("未发", "没有链接的文案"),
        row("未发", "https://detail.tmall.com/item.htm?id=123456789"),
        row("已发", "https://item.taobao.com/item.htm?id=600000000004"),
        row("未发", "https://item.taobao.com/item.htm?id=12345678"),
        row("未发", "https://item.taobao.com/item.htm?id=600000000005"),
    };
}

TEST_F(LoadSaveTest, NoFileOrAnEmptyOneLoadsNothingWithoutAsking)
{
    pool.load();
    FileUtil::writeFileAtomic(file.path(), "");
    pool.load();
    EXPECT_THAT(dialog.questions, IsEmpty());
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_EQ(poolLabel(), "发送池：0 条");
}

TEST_F(LoadSaveTest, KeepingOldDataLoadsTheWaitingRowsAndRemembersTheirItems)
{
    writePoolFile(mixedRows());
    dialog.answer({kCancel});
    pool.load();

    EXPECT_THAT(dialog.questions, ElementsAre(kDropOld));
    EXPECT_THAT(dialog.titles, ElementsAre("提示"));
    EXPECT_EQ(pool.size(), 5u);
    // The 3 sent rows of the 8 in the file are left out, so there is no sent block and the
    // boundary is 0.
    EXPECT_EQ(pool.boundary(), 0u);
    EXPECT_EQ(poolLabel(), "发送池：5 条");
    for (const PoolEntry& e : pool.rows()) {
        EXPECT_EQ(e.status, "未发");
    }
    // Three of the five waiting rows give an id. The ids keep the order of the rows, each followed
    // by CR LF.
    const std::string taken = "600000000002\r\n123456789\r\n600000000005\r\n";
    EXPECT_EQ(takenText(PoolMemory::File::CloudTaken), taken);
    EXPECT_EQ(takenText(PoolMemory::File::SelfSelectedTaken), taken);
    EXPECT_TRUE(memory.contains(PoolMemory::File::CloudTaken, "123456789"));
}

TEST_F(LoadSaveTest, DroppingOldDataLeavesThePoolEmptyAndTheFileAlone)
{
    writePoolFile(mixedRows());
    const auto before = FileUtil::readFile(file.path());
    dialog.answer({kOk});
    pool.load();
    EXPECT_EQ(pool.size(), 0u);
    // Dropping the rows only keeps them out of the pool; the file must still hold the same bytes
    // after the load.
    EXPECT_EQ(FileUtil::readFile(file.path()), before);
}

TEST_F(LoadSaveTest, ManyOldRowsAskASecondQuestion)
{
    // The second question comes only after the first was answered with Cancel, and either OK
    // leaves the pool empty. Only two Cancels load all 1001 rows.
    const struct {
        std::deque<int> answers;
        std::vector<std::string> questions;
        std::size_t rows;
    } cases[] = {
        {{kCancel, kOk}, {kDropOld, kDropMany}, 0},
        {{kCancel, kCancel}, {kDropOld, kDropMany}, 1001},
        {{kOk}, {kDropOld}, 0},
    };
    std::vector<ListFile::Row> rows(1001, row("未发", "deal"));
    writePoolFile(rows);
    for (const auto& c : cases) {
        // Empties the pool of the previous case's rows, so the size checked below comes from this
        // load alone.
        clearPool();
        dialog.answer(c.answers);
        pool.load();
        EXPECT_THAT(dialog.questions, ElementsAreArray(c.questions));
        EXPECT_EQ(pool.size(), c.rows);
    }

    // Exactly 1000 rows are not too many.
    clearPool();
    rows.pop_back();
    writePoolFile(rows);
    dialog.answer({kCancel});
    pool.load();
    EXPECT_THAT(dialog.questions, ElementsAre(kDropOld));
    EXPECT_EQ(pool.size(), 1000u);
}

TEST_F(LoadSaveTest, ADamagedFileLoadsItsCompleteRows)
{
    const std::string bytes = ListFile::encode({row("未发", "a"), row("未发", "b")}, PoolEntry::kColumns);
    // Cutting 3 bytes off the end breaks the second row and leaves the first complete, hence the
    // single row "a" and the 1 in the log line.
    FileUtil::writeFileAtomic(file.path(), bytes.substr(0, bytes.size() - 3));
    dialog.answer({kCancel});
    pool.load();
    EXPECT_THAT(layout(), ElementsAre("a"));
    // The damaged file is kept aside before a save replaces it, and the log says so.
    auto copy = file.path();
    // += extends the file name itself, giving fsc.qz.damaged beside the original; /= would add a
    // path level.
    copy += ".damaged";
    EXPECT_EQ(FileUtil::readFile(copy), bytes.substr(0, bytes.size() - 3));
    EXPECT_THAT(logTexts(),
                Contains("发送池文件已损坏，只读出前 1 条完整数据，原文件另存为 fsc.qz.damaged！"));

    // A whole file leaves no copy and no line.
    std::filesystem::remove(copy);
    clearPool();
    FileUtil::writeFileAtomic(file.path(), bytes);
    dialog.answer({kCancel});
    pool.load();
    EXPECT_THAT(layout(), ElementsAre("a", "b"));
    // The earlier copy was removed before this load, so one found here could only come from
    // reading the whole file.
    EXPECT_FALSE(std::filesystem::exists(copy));
}

TEST_F(LoadSaveTest, SaveWritesEveryRowAndLoadReadsItBack)
{
    const auto ids = fill(3, 1);
    // Line breaks inside the images and the text check that the file keeps them as part of a value
    // and does not end the row there.
    pool.setColumn(ids[2], PoolColumn::Images, "https://img.example/1.jpg\r\ncache/images/2.jpg");
    pool.setText(ids[2], "第一行\r\n第二行 https://item.taobao.com/item.htm?id=600000000009");
    ASSERT_TRUE(pool.save());

    std::vector<ListFile::Row> expected;
    for (const PoolEntry& e : pool.rows()) {
        expected.push_back({e.status, e.images, e.text, e.source, e.kind});
    }
    EXPECT_EQ(ListFile::read(file.path(), PoolEntry::kColumns), expected);
    const auto first = FileUtil::readFile(file.path());
    ASSERT_TRUE(pool.save());
    // Saving unchanged rows again must give the same bytes.
    EXPECT_EQ(FileUtil::readFile(file.path()), first);

    // A new session keeps the two waiting rows, texts and pictures unchanged.
    clearPool();
    dialog.answer({kCancel});
    pool.load();
    std::vector<PoolEntry> loaded = pool.rows();
    ASSERT_EQ(loaded.size(), 2u);
    // r0 was sent and is not loaded, so r2, the row edited above, is now at index 1.
    EXPECT_EQ(loaded[1].images, "https://img.example/1.jpg\r\ncache/images/2.jpg");
    EXPECT_EQ(loaded[1].text, "第一行\r\n第二行 https://item.taobao.com/item.htm?id=600000000009");
    EXPECT_EQ(loaded[1].source, "人工转换");
}

// A save taken on one thread and written later on another: whatever order the writes come in,
// the file ends with the newest rows, and rows the auto-clear took away do not come back.
TEST_F(LoadSaveTest, AnOlderSnapshotNeverOverwritesNewerRows)
{
    const auto rowsOf = [&] {
        std::vector<std::string> texts;
        for (const ListFile::Row& r : ListFile::read(file.path(), PoolEntry::kColumns)) {
            texts.push_back(r.at(2));
        }
        return texts;
    };
    fill(2, 0);
    const PoolSnapshot older = pool.snapshot();
    pool.append("", "r2", "人工转换", std::string(PoolEntry::kLinked));
    const PoolSnapshot newer = pool.snapshot();

    ASSERT_TRUE(pool.save(newer));
    // A snapshot that is out of date still returns true: the file already holds newer rows, so the
    // caller has nothing to repeat.
    ASSERT_TRUE(pool.save(older));
    EXPECT_THAT(rowsOf(), ElementsAre("r0", "r1", "r2"));

    pool.append("", "r3", "人工转换", std::string(PoolEntry::kLinked));
    ASSERT_TRUE(pool.save()); // taken as it writes: the newest
    // A save without an argument takes its place in the same order, so the snapshot that was
    // newest before is now the older one and must not remove r3.
    ASSERT_TRUE(pool.save(newer));
    EXPECT_THAT(rowsOf(), ElementsAre("r0", "r1", "r2", "r3"));

    const PoolSnapshot beforeClear = pool.snapshot();
    FakeWaiter waiter([](int) { return true; });
    ASSERT_TRUE(pool.autoClear(waiter));
    ASSERT_TRUE(pool.save(beforeClear));
    // The auto-clear counts as newer than the snapshot taken before it, so writing that snapshot
    // must not bring the file back.
    EXPECT_FALSE(std::filesystem::exists(file.path()));
    pool.append("", "r4", "人工转换", std::string(PoolEntry::kLinked));
    // A snapshot taken after the clear is newer again and is written, with r4 as its only row.
    ASSERT_TRUE(pool.save(pool.snapshot()));
    EXPECT_THAT(rowsOf(), ElementsAre("r4"));
}

} // namespace
