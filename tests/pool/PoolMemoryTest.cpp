#include "pool/PoolMemory.h"

#include "fakes/TempDir.h"
#include "settings/FileUtil.h"

#include <gtest/gtest.h>

namespace {

using File = PoolMemory::File;

struct PoolMemoryTest : ::testing::Test {
    TempDir root;
    PoolMemory memory{root.path() / "cf"};

    std::string fileText(File f) const { return FileUtil::readFile(memory.path(f)).value_or("<missing>"); }
};

// One entry posts to many groups and channels without tripping the filter; a second entry with
// the same item is caught.
TEST_F(PoolMemoryTest, TheSameItemInASecondEntryIsADuplicate)
{
    EXPECT_FALSE(memory.isDuplicate("600000000001", 1));
    memory.recordPosted("600000000001", 1);
    memory.recordPosted("600000000001", 1); // the next channel of the same entry
    EXPECT_FALSE(memory.isDuplicate("600000000001", 1));
    EXPECT_TRUE(memory.isDuplicate("600000000001", 2));
    EXPECT_FALSE(memory.isDuplicate("600000000009", 2));

    memory.recordPosted("600000000002", 2);
    EXPECT_EQ(fileText(File::SentItems), "\r\n600000000001\r\n600000000002");
    EXPECT_EQ(fileText(File::PostingPositions), "\r\n1-600000000001\r\n2-600000000002");
}

// Records are compared whole: a position or id that merely contains another one does not match.
TEST_F(PoolMemoryTest, RecordsAreComparedWhole)
{
    const struct {
        const char* postedId;
        std::size_t postedAt;
        const char* id;
        std::size_t position;
        bool duplicate;
    } cases[] = {
        {"600000000001", 11, "600000000001", 1, true},  // "1-…" is inside "11-…"
        {"600000000001", 1, "600000000001", 11, true},  //
        {"6123456789012", 1, "123456789012", 2, false}, // a shorter id inside a longer one
        {"12345678901", 1, "123456789012", 2, false},   // a longer id starting with a shorter one
        {"600000000001", 3, "600000000001", 3, false},  // the same entry
    };
    for (const auto& c : cases) {
        memory.remove({File::SentItems, File::PostingPositions});
        memory.recordPosted(c.postedId, c.postedAt);
        EXPECT_EQ(memory.isDuplicate(c.id, c.position), c.duplicate)
            << c.postedId << " at " << c.postedAt << ", asked " << c.id << " at " << c.position;
    }
}

TEST_F(PoolMemoryTest, ReadsFilesWrittenBeforeAndTreatsMissingOnesAsEmpty)
{
    EXPECT_EQ(memory.text(File::CloudTaken), "");
    FileUtil::writeFileAtomic(memory.path(File::SentItems), "\r\n600000000007");
    FileUtil::writeFileAtomic(memory.path(File::CloudTaken), "600000000008\r\n");
    memory.reload();
    EXPECT_TRUE(memory.isDuplicate("600000000007", 1));
    EXPECT_TRUE(memory.contains(File::CloudTaken, "600000000008"));
    EXPECT_FALSE(memory.contains(File::CloudTaken, "60000000000"));

    memory.appendRecord(File::CloudTaken, "600000000009");
    EXPECT_EQ(fileText(File::CloudTaken), "600000000008\r\n600000000009\r\n");
    EXPECT_EQ(fileText(File::SelfSelectedTaken), "<missing>");
}

// Two runs that took items in at the same time each add theirs to the file as it is by then; a
// file rebuilt from cf.qz (records preceded by CR LF) still gets whole lines.
TEST_F(PoolMemoryTest, MergedRecordsKeepWhatOthersAddedMeanwhile)
{
    memory.replace(File::CloudTaken, "\r\n600000000001\r\n600000000002");
    memory.mergeRecords(File::CloudTaken, {"600000000003", "600000000002"});
    memory.mergeRecords(File::CloudTaken, {"600000000004", "600000000003", ""});
    EXPECT_EQ(fileText(File::CloudTaken),
              "\r\n600000000001\r\n600000000002\r\n600000000003\r\n600000000004\r\n");
    EXPECT_TRUE(memory.contains(File::CloudTaken, "600000000004"));
    EXPECT_FALSE(memory.contains(File::CloudTaken, "600000000002600000000003"));
}

TEST_F(PoolMemoryTest, TextIsGbkOnDisk)
{
    memory.replace(File::SelfSelectedTaken, "商品\r\n");
    EXPECT_EQ(fileText(File::SelfSelectedTaken), "\xC9\xCC\xC6\xB7\r\n");
    memory.reload();
    EXPECT_EQ(memory.text(File::SelfSelectedTaken), "商品\r\n");
    EXPECT_TRUE(memory.contains(File::SelfSelectedTaken, "商品"));
}

// The index grows as records come, read from a file or appended, and finds every one of them.
TEST_F(PoolMemoryTest, EveryOneOfManyRecordsIsFound)
{
    std::string taken;
    for (int i = 0; i < 3000; ++i) {
        taken += std::to_string(600000000000 + i * 7) + "\r\n";
    }
    memory.replace(File::CloudTaken, taken);
    for (int i = 3000; i < 3300; ++i) {
        memory.appendRecord(File::CloudTaken, std::to_string(600000000000 + i * 7));
    }
    for (int i = 0; i < 3300; ++i) {
        ASSERT_TRUE(memory.contains(File::CloudTaken, std::to_string(600000000000 + i * 7))) << i;
        ASSERT_FALSE(memory.contains(File::CloudTaken, std::to_string(600000000001 + i * 7))) << i;
    }
}

} // namespace
