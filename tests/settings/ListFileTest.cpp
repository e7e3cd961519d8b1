#include "settings/ListFile.h"
#include "settings/FastGbk.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

using namespace std::string_literals;

namespace {

// One cell record as the documented format lays it out.
std::string record(char kind, std::string_view numbers, std::string_view gbkText)
{
    return std::string(1, kind) + std::string(numbers) + std::string(gbkText) + "\0\0"s;
}

const std::string kFirstNumbers = "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00"s;
const std::string kNextNumbers = "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x00\x00\x00\x00\x00\x00\x00\x00"s;

TEST(ListFile, EncodesTheDocumentedBytes)
{
    const std::string expected = record(0, kFirstNumbers, "1") +
                                 record(1, kNextNumbers, "\xB2\xE2\xCA\xD4\xC8\xBA") +
                                 record(1, kNextNumbers, "") + record(0, kFirstNumbers, "2") +
                                 record(1, kNextNumbers, "a\r\nb") + record(1, kNextNumbers, "");
    EXPECT_EQ(ListFile::encode({{"1", "测试群", ""}, {"2", "a\r\nb"}}, 3), expected);
}

TEST(ListFile, KeepsEveryCompleteRowOfDamagedData)
{
    const std::vector<ListFile::Row> rows = {{"未发", "", "第一行\r\n第二行", "人工转换", "有链文案"},
                                             {"已发", "a.jpg", "text", "src", "无链文案"}};
    const std::string good = ListFile::encode(rows, 5);
    const std::string firstRow = ListFile::encode({rows[0]}, 5);
    const std::string oneCell = record(0, kFirstNumbers, "x");
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<ListFile::Row> expected;
    };
    const Case cases[] = {
        {"whole", good, rows},
        {"empty", "", {}},
        {"cut inside the last text", good.substr(0, good.size() - 5), {rows[0]}},
        {"cut inside the numbers", good.substr(0, firstRow.size() + 7), {rows[0]}},
        {"second end mark missing", good.substr(0, good.size() - 1), {rows[0]}},
        {"unknown kind byte", firstRow + "\x07" + good.substr(firstRow.size() + 1), {rows[0]}},
        {"trailing garbage", good + "\x02garbage", rows},
        {"short row inside the data", oneCell + good, {{"x", "", "", "", ""}, rows[0], rows[1]}},
        {"continuation without a row start",
         record(1, kNextNumbers, "y") + ListFile::encode({rows[1]}, 5),
         {{"y", "", "", "", ""}, rows[1]}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListFile::decode(c.bytes, 5), c.expected) << c.name;
    }
}

TEST(ListFile, ReadsOldProgramBytesWithAnyNumbersInTheFirstColumn)
{
    // The old program fills the first column's numbers with its own values; only texts matter.
    const std::string bytes =
        record(0, "\x00\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00"s, "1") +
        record(1, kNextNumbers, "\xC8\xBA\xD2\xBB") + record(1, kNextNumbers, "") +
        record(1, kNextNumbers, "");
    EXPECT_EQ(ListFile::decode(bytes, 4), (std::vector<ListFile::Row>{{"1", "群一", "", ""}}));
}

// The cached tables must give exactly what the converter gives, damaged bytes included.
TEST(ListFile, CachedCodePageAgreesWithTheConverter)
{
    const std::string cases[] = {
        "ascii only",
        "QQ\xC8\xBA\xD2\xBB",           // ASCII before Chinese
        "\xC8\xBA\xD2\xBB\r\nx",        // Chinese before ASCII
        "\x81\x30\x81\x30",             // a four-byte GB18030 sequence
        "\x95\x32\x82\x36",             // an emoji
        "\xC8",                         // a lead byte cut off
        "ab\x80\xFF\xC8\x20",           // bytes that are no character
        "\xA1\xEA\xA3\xA4\x80\xA1\xA1", // yen sign, full-width signs, euro
    };
    for (const std::string& bytes : cases) {
        EXPECT_EQ(FastGbk::toUtf8(bytes), TextUtil::gbkToUtf8(bytes)) << bytes;
        const std::string text = TextUtil::gbkToUtf8(bytes);
        EXPECT_EQ(FastGbk::fromUtf8(text), TextUtil::utf8ToGbk(text)) << bytes;
    }
}

} // namespace
