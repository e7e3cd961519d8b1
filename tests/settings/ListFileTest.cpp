#include "settings/ListFile.h"
#include "settings/FastGbk.h"
#include "settings/ListFileReference.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <algorithm>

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
        bool damaged;
    };
    const Case cases[] = {
        {"whole", good, rows, false},
        {"empty", "", {}, false},
        {"cut inside the last text", good.substr(0, good.size() - 5), {rows[0]}, true},
        {"cut inside the numbers", good.substr(0, firstRow.size() + 7), {rows[0]}, true},
        {"second end mark missing", good.substr(0, good.size() - 1), {rows[0]}, true},
        {"unknown kind byte", firstRow + "\x07" + good.substr(firstRow.size() + 1), {rows[0]}, true},
        {"trailing garbage", good + "\x02garbage", rows, true},
        {"short row inside the data", oneCell + good, {{"x", "", "", "", ""}, rows[0], rows[1]}, false},
        {"continuation without a row start",
         record(1, kNextNumbers, "y") + ListFile::encode({rows[1]}, 5),
         {{"y", "", "", "", ""}, rows[1]},
         false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ListFile::decode(c.bytes, 5), c.expected) << c.name;
        EXPECT_EQ(ListFile::decodeTable(c.bytes, 5).damaged(), c.damaged) << c.name;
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

std::vector<ListFile::Row> tableRows(const ListFile::Table& table)
{
    std::vector<ListFile::Row> rows;
    for (std::size_t r = 0; r < table.rows(); ++r) {
        ListFile::Row row;
        for (std::size_t c = 0; c < table.cellCount(r); ++c) {
            row.emplace_back(table.cell(r, c));
        }
        EXPECT_EQ(row, table.row(r));
        rows.push_back(std::move(row));
    }
    return rows;
}

// Every prefix of a file and the file with each byte in turn set to zero, at every column count:
// the table, decode and the old parser agree, through damage, truncation, short and long rows,
// Chinese, emoji and invalid GBK.
TEST(ListFile, TableGivesTheOldParsersRowsForAnyDamage)
{
    const std::string file =
        record(0, kFirstNumbers, "1") + record(1, kNextNumbers, "\xC8\xBA\xD2\xBB QQ") +
        record(1, kNextNumbers, "") + record(1, kNextNumbers, "\x95\x32\x82\x36 emoji") +
        record(1, kNextNumbers, "\x80\x80\x80\xFF\xFF invalid") + record(1, kNextNumbers, "extra") +
        record(0, kFirstNumbers, "\xC8") + record(1, kNextNumbers, "\xA1\xEA\xA3\xA4\xA1\xA4") +
        record(0, kFirstNumbers, std::string(40, 'a') + "\xC8\xBA") + record(1, kNextNumbers, "x") +
        record(1, kNextNumbers, "y") + record(1, kNextNumbers, "z") + record(1, kNextNumbers, "\xB2\xE2");
    // Invalid bytes triple in size, past the room reserved from the byte count.
    std::vector<std::string> inputs = {record(0, kFirstNumbers, "ok") +
                                       record(1, kNextNumbers, std::string(300, '\x80'))};
    for (std::size_t size = 0; size <= file.size(); ++size) {
        inputs.push_back(file.substr(0, size));
    }
    for (std::size_t at = 0; at < file.size(); ++at) {
        inputs.push_back(file);
        inputs.back()[at] = '\0';
    }
    for (const std::string& bytes : inputs) {
        for (std::size_t columns = 1; columns <= 6; ++columns) {
            const auto expected = referenceDecode(bytes, columns);
            const ListFile::Table table = ListFile::decodeTable(bytes, columns);
            ASSERT_EQ(tableRows(table), expected) << bytes.size() << " bytes, " << columns << " columns";
            ASSERT_EQ(ListFile::decode(bytes, columns), expected) << bytes.size() << " bytes";
            EXPECT_EQ(table.columns(), columns);
        }
    }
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
