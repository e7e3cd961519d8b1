#include "engine/PostingProgress.h"
#include "settings/FileUtil.h"
#include "settings/SettingsFakes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

GroupEntry group(const std::string& name, const std::string& id = {})
{
    GroupEntry entry;
    entry.name = name;
    entry.groupId = id;
    return entry;
}

// What a stopped entry reached outlives the program in its file, names no group and no deal, and
// a damaged line costs only that record.
TEST(PostingProgressTest, RecordsOutliveARestartAndADamagedLineCostsOnlyItself)
{
    TempDir dir;
    const std::filesystem::path file = dir.path() / "progress.qz";
    const std::string first = PostingProgress::entryKey("【好物】第一款");
    const std::string second = PostingProgress::entryKey("【好物】第二款");
    const std::string qqA = PostingProgress::groupKey(GroupKind::Qq, group("群A"));
    const std::string mobile = PostingProgress::groupKey(GroupKind::MobileTaobao, group("淘1", "g1"));
    EXPECT_NE(qqA, PostingProgress::groupKey(GroupKind::WeChat, group("群A")));
    {
        PostingProgress progress;
        progress.keepIn(file);
        progress.put(first, {7, {qqA, mobile}});
        progress.put(second, {9, {qqA}});
    }
    const std::string text = FileUtil::readFile(file).value_or("");
    EXPECT_EQ(text.find("群A"), std::string::npos);
    EXPECT_EQ(text.find("好物"), std::string::npos);

    PostingProgress next;
    next.keepIn(file);
    ASSERT_TRUE(next.find(first).has_value());
    EXPECT_EQ(next.find(first)->position, 7u);
    EXPECT_EQ(next.find(first)->served, (std::set<std::string>{qqA, mobile}));
    next.erase(first);
    EXPECT_FALSE(next.find(first).has_value());

    // The second record's line torn in the middle of a key; a garbage line after it.
    std::string damaged = FileUtil::readFile(file).value_or("");
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, damaged.substr(0, damaged.size() - 10) + "\r\nxx\t1\tyy\r\n" +
                                                    first + "\t3\t" + mobile + "\r\n"));
    PostingProgress after;
    after.keepIn(file);
    EXPECT_FALSE(after.find(second).has_value());
    ASSERT_TRUE(after.find(first).has_value());
    EXPECT_THAT(after.find(first)->served, ElementsAre(mobile));
}

} // namespace
