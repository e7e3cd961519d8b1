#include "fakes/TempDir.h"
#include "platform/freexl/CellText.h"
#include "platform/freexl/FreexlWorkbookReader.h"
#include "platform/freexl/WorkbookStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace {

namespace fs = std::filesystem;
using Outcome = WorkbookRead::Outcome;

// XD_FIXTURES is a macro supplied by the build. Several tests depend on the exact content of this
// report: two sheets with 5 and 3 rows, and 30 headings on the first.
const fs::path kReport = fs::path(XD_FIXTURES) / "orders/order_report.xls";

std::string readBytes(const fs::path& path)
{
    // Binary mode matters because text mode may translate line ends on some platforms, which would
    // shift the offsets patched below.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& path, const std::string& bytes)
{
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete before a reader opens it.
    std::ofstream(path, std::ios::binary) << bytes;
}

TEST(CellTextTest, NumbersReadAsTheSheetShowsThemWithoutExponent)
{
    // Whole numbers must not go through the rounding to 15 significant digits that turns
    // 0.30000000000000004 into 0.3: it would make 123456789012345680 end in 346000 and spoil an
    // order number. Doubles of that size are 16 apart, so a literal ending in 678 is already
    // stored as 680. Negative zero loses its sign, and values that are not finite give an empty
    // text.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {4.0, "4"},
        {100, "100"},
        {19.99, "19.99"},
        {0.1, "0.1"},
        {0.1 + 0.2, "0.3"}, // 15 significant digits, as a spreadsheet shows it
        {-2.5, "-2.5"},
        {1e-7, "0.0000001"},
        {-0.0, "0"},
        {562843910235.0, "562843910235"},
        {123456789012345680.0, "123456789012345680"}, // an 18-digit order number a double holds
        {123456789012345678.0, "123456789012345680"}, // one it cannot hold: as the file holds it
        {1e20, "100000000000000000000"},
        {std::numeric_limits<double>::quiet_NaN(), ""},
        {std::numeric_limits<double>::infinity(), ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CellText::fromNumber(c.value), c.text) << c.value;
    }
}

TEST(WorkbookReaderTest, ReadsEveryWorksheetWithEveryCellAsText)
{
    FreexlWorkbookReader reader(XD_WORKBOOK_HELPER);
    const WorkbookRead read = reader.read(kReport.string());
    ASSERT_EQ(read.outcome, Outcome::Read) << read.detail;
    ASSERT_EQ(read.sheets.size(), 2u);
    EXPECT_EQ(read.sheets[0].name, "Page1");
    EXPECT_EQ(read.sheets[1].name, "Page2");
    ASSERT_EQ(read.sheets[0].rows.size(), 5u); // the heading row and four orders
    ASSERT_EQ(read.sheets[1].rows.size(), 3u);

    const auto& heading = read.sheets[0].rows[0];
    ASSERT_EQ(heading.size(), 30u);
    EXPECT_EQ(heading[0], "创建时间");
    EXPECT_EQ(heading[28], "推广位ID");

    const auto& first = read.sheets[0].rows[1];
    EXPECT_EQ(first[0], "2018-07-08 09:15:02"); // a date cell
    EXPECT_EQ(first[2], "夏季纯棉T恤");
    EXPECT_EQ(first[3], "562843910235"); // numbers stored as numbers
    EXPECT_EQ(first[12], "19.99");
    EXPECT_EQ(first[13], "4");
    EXPECT_EQ(first[24], "123456789012345680");
    EXPECT_EQ(first[28], "mm_12_34_56");
    EXPECT_EQ(first[1], ""); // an empty cell

    const auto& second = read.sheets[0].rows[2];
    EXPECT_EQ(second[12], "0.1");
    EXPECT_EQ(second[24], "201807081234567890");
    EXPECT_EQ(read.sheets[1].rows[2][2], "收纳盒");
}

TEST(WorkbookReaderTest, ASheetClaimingAGridFarBeyondItsCellsYieldsOnlyWhatItHolds)
{
    // Each worksheet's dimensions record (id 0x0200, 14 bytes: first row, row past the last,
    // first column, column past the last, reserved) made to claim 60 000 rows of 200 columns.
    std::string report = readBytes(kReport);
    const std::string record("\x00\x02\x0e\x00", 4);
    int patched = 0;
    for (std::size_t at = report.find(record); at != std::string::npos; at = report.find(record, at + 1)) {
        const unsigned char claim[] = {0, 0, 0, 0, 0x60, 0xEA, 0, 0, 0, 0, 200, 0};
        report.replace(at + 4, sizeof claim, reinterpret_cast<const char*>(claim), sizeof claim);
        ++patched;
    }
    ASSERT_EQ(patched, 2);
    TempDir dir;
    const fs::path inflated = dir.path() / "inflated.xls";
    writeBytes(inflated, report);

    FreexlWorkbookReader reader(XD_WORKBOOK_HELPER);
    const WorkbookRead read = reader.read(inflated.string());
    ASSERT_EQ(read.outcome, Outcome::Read) << read.detail;
    ASSERT_EQ(read.sheets.size(), 2u);
    ASSERT_EQ(read.sheets[0].rows.size(), 5u);
    EXPECT_EQ(read.sheets[1].rows.size(), 3u);
    EXPECT_EQ(read.sheets[0].rows[0].size(), 30u); // the headings, the widest row
    EXPECT_EQ(read.sheets[0].rows[1][28], "mm_12_34_56");
}

TEST(WorkbookReaderTest, AnythingButAWholeWorkbookIsToldApart)
{
    TempDir dir;
    const std::string report = readBytes(kReport);
    ASSERT_GT(report.size(), 4096u);
    const fs::path page = dir.path() / "page.xls";
    writeBytes(page, "<html><head><title>淘宝网 - 淘宝会员登录</title></head></html>");
    const fs::path empty = dir.path() / "empty.xls";
    writeBytes(empty, "");

    FreexlWorkbookReader reader(XD_WORKBOOK_HELPER);
    EXPECT_EQ(reader.read(page.string()).outcome, Outcome::NotWorkbook);
    EXPECT_EQ(reader.read(empty.string()).outcome, Outcome::NotWorkbook);
    EXPECT_EQ(reader.read((dir.path() / "missing.xls").string()).outcome, Outcome::Unreadable);

    // Cut short at the header, in the middle, before the last sector; and with a scrambled
    // allocation table. Each is told as damaged, with a reason, and the reader lives on.
    for (const std::size_t length : {std::size_t{512}, report.size() / 2, report.size() - 512}) {
        const fs::path cut = dir.path() / ("cut-" + std::to_string(length) + ".xls");
        writeBytes(cut, report.substr(0, length));
        const WorkbookRead read = reader.read(cut.string());
        EXPECT_EQ(read.outcome, Outcome::Damaged) << length;
        EXPECT_FALSE(read.detail.empty());
    }
    // The header names the allocation table's first sector; sector n starts at 512 * (n + 1).
    std::string scrambled = report;
    const auto fatSector = static_cast<unsigned char>(report[0x4C]);
    const std::size_t fatAt = 512 * (fatSector + std::size_t{1});
    ASSERT_LE(fatAt + 512, report.size());
    for (std::size_t i = fatAt; i < fatAt + 512; ++i) {
        scrambled[i] = static_cast<char>(0xFF - static_cast<unsigned char>(scrambled[i]));
    }
    const fs::path scrambledPath = dir.path() / "scrambled.xls";
    writeBytes(scrambledPath, scrambled);
    const WorkbookRead read = reader.read(scrambledPath.string());
    EXPECT_NE(read.outcome, Outcome::Read);
    EXPECT_FALSE(read.detail.empty());
    // A text whose stated length runs far past its record: FreeXL reads beyond its buffer there.
    const WorkbookRead overlong =
        reader.read((fs::path(XD_FIXTURES) / "orders/overlong_text_report.xls").string());
    EXPECT_EQ(overlong.outcome, Outcome::Damaged);
    EXPECT_FALSE(overlong.detail.empty());
    EXPECT_EQ(reader.read(kReport.string()).outcome, Outcome::Read);
}

TEST(WorkbookReaderTest, AReaderOverItsLimitsIsEndedAndToldAsDamaged)
{
    const struct {
        FreexlWorkbookReader::Limits limits;
        const char* detail;
    } cases[] = {
        {{0, std::size_t{1} << 30, std::size_t{256} << 20}, "读取超时"},
        {{60, std::size_t{1} << 30, 16}, "内容过多"},
    };
    for (const auto& c : cases) {
        FreexlWorkbookReader reader(XD_WORKBOOK_HELPER, c.limits);
        const WorkbookRead read = reader.read(kReport.string());
        EXPECT_EQ(read.outcome, Outcome::Damaged) << c.detail;
        EXPECT_EQ(read.detail, c.detail);
        EXPECT_TRUE(read.sheets.empty());
    }
}

TEST(WorkbookReaderTest, AStoppedRunReadsNothing)
{
    std::stop_source stop;
    stop.request_stop();
    FreexlWorkbookReader reader(XD_WORKBOOK_HELPER);
    const WorkbookRead read = reader.read(kReport.string(), stop.get_token());
    EXPECT_EQ(read.outcome, Outcome::Stopped);
    EXPECT_TRUE(read.sheets.empty());
}

// The reading runs in the helper program the reader is given, a program started afresh: what the
// helper writes is the answer, how it ends decides what the answer is worth.
TEST(WorkbookReaderTest, TheHelperGivenReadsTheFileAndItsEndDecidesTheAnswer)
{
    TempDir dir;
    WorkbookRead sent;
    sent.outcome = Outcome::Read;
    sent.sheets = {{"订单", {{"订单号", "", "1"}}}};
    writeBytes(dir.path() / "answer", WorkbookStream::encode(sent));
    const auto helper = [&](const std::string& name, const std::string& ending) {
        const fs::path script = dir.path() / name;
        writeBytes(script, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + (dir.path() / "arguments").string() +
                               "'\ncat '" + (dir.path() / "answer").string() + "'\n" + ending + "\n");
        fs::permissions(script, fs::perms::owner_all);
        return script.string();
    };
    const struct {
        std::string helper;
        Outcome outcome;
        const char* detail;
    } cases[] = {
        {helper("answers", "exit 0"), Outcome::Read, ""},
        {helper("fails", "exit 1"), Outcome::Damaged, "读取时出错"},
        {helper("killed", "kill -9 $$"), Outcome::Damaged, "读取时出错（信号 9）"},
        {(dir.path() / "missing").string(), Outcome::Unreadable, "无法启动读取"},
    };
    for (const auto& c : cases) {
        fs::remove(dir.path() / "arguments");
        FreexlWorkbookReader reader(c.helper, {7, 1000, std::size_t{1} << 20});
        const WorkbookRead read = reader.read(kReport.string());
        EXPECT_EQ(read.outcome, c.outcome) << c.helper;
        EXPECT_EQ(read.detail, c.detail) << c.helper;
        if (c.outcome == Outcome::Read) {
            ASSERT_EQ(read.sheets.size(), 1u);
            EXPECT_EQ(read.sheets[0].name, "订单");
            EXPECT_EQ(read.sheets[0].rows, sent.sheets[0].rows);
            EXPECT_EQ(readBytes(dir.path() / "arguments"), kReport.string() + "\n7\n1000\n");
        } else {
            EXPECT_TRUE(read.sheets.empty()) << c.helper;
        }
    }
}

TEST(WorkbookStreamTest, OnlyAWholeAnswerDecodes)
{
    WorkbookRead read;
    read.outcome = Outcome::Read;
    // The sample includes an empty cell between filled ones, a row without cells and a sheet
    // without rows, so zero lengths and counts have to survive the round trip.
    read.sheets = {{"Page1", {{"订单号", "", "1"}, {}}}, {"Page2", {}}};
    const std::string bytes = WorkbookStream::encode(read);
    const auto decoded = WorkbookStream::decode(bytes);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->sheets.size(), 2u);
    EXPECT_EQ(decoded->sheets[0].rows, read.sheets[0].rows);
    EXPECT_EQ(decoded->sheets[1].name, "Page2");
    // Tries every proper prefix, from no bytes to all but the last. An answer broken off at any
    // point must be refused and not come back as a shorter workbook.
    for (std::size_t length = 0; length < bytes.size(); ++length) {
        EXPECT_FALSE(WorkbookStream::decode(bytes.substr(0, length))) << length;
    }
    // Surplus bytes are refused as well, so decoding has to end exactly at the end of the input.
    EXPECT_FALSE(WorkbookStream::decode(bytes + "x"));
}

} // namespace
