#include "sources/FeedRecord.h"

#include <gtest/gtest.h>

namespace {

TEST(FeedRecord, CutsRecordsAfterTheLastBracketUpToTime)
{
    const std::string answer =
        R"({"groups": ["a", "b"], "data": [)"
        R"({"id": "11", "group": "700100200", "number": "10001", "content": "好物\nhttps:\/\/x.example.com", "time": "08:00"}, )"
        R"({"id": "12", "group": "700100200", "content": "no number", "time": "08:01"}, )"
        R"({"id": "13", "group": "7", "number": "1", "content": "ends without a comma"})";
    const std::vector<FeedRecord> records = FeedRecord::cutAll(answer);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].id, "11");
    EXPECT_EQ(records[0].group, "700100200");
    EXPECT_EQ(records[0].number, "10001");
    EXPECT_EQ(records[0].content, "好物\\nhttps://x.example.com");
    EXPECT_TRUE(records[0].complete());
    EXPECT_EQ(records[1].number, "");
    EXPECT_FALSE(records[1].complete());
    EXPECT_TRUE(FeedRecord::cutAll("no list at all").empty());
}

TEST(FeedRecord, CleansContentAndTakesPicturesOut)
{
    EXPECT_EQ(FeedRecord::cleanContent("a\\nb&amp;#91;c&amp;#93;&#91;d&#93; x&amp;y amp;"),
              "a\r\nb[c][d] x&y ");
    const std::string content =
        "{img http://p.example.com/1.jpg img}文字{IMG  img}{img/cache/2.jpgimg}尾{img open";
    EXPECT_EQ(FeedRecord::pictures(content),
              (std::vector<std::string>{"http://p.example.com/1.jpg", "/cache/2.jpg"}));
    EXPECT_EQ(FeedRecord::withoutPictures(content), "文字尾{img open");
}

} // namespace
