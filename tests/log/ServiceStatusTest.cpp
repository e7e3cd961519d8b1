/*
 * Checks the three faces of a ServiceStatus: encode() writes it as text, parse() takes back only a
 * complete and unaltered text, and describe() words it for a reader. Both tests start from the one
 * sample() value, so its numbers and texts recur as literals in the checks.
 */
#include "log/ServiceStatus.h"

#include <gmock/gmock.h>

#include <string>

namespace {

using ::testing::HasSubstr;

// One channel for each state that the report words differently: sending, held off with a reason,
// and paused with a reason and an end time.
ServiceStatus sample()
{
    ServiceStatus status;
    status.pid = 4242;
    status.started = "2027-01-03 18:10:05";
    status.updated = "2027-01-03 18:12:00";
    status.sending = true;
    status.plansOn = true;
    status.poolRows = 8;
    status.waiting = 3;
    status.sent = 5;
    status.channels = {
        {"QQ群", std::string(ServiceStatus::kOn), "经QQ机器人", ""},
        {"微信群", std::string(ServiceStatus::kHeldOff), "服务模式没有桌面", ""},
        {"手淘群", std::string(ServiceStatus::kPaused), "发送太频繁", "2027-01-03 18:30:00"},
    };
    // Texts of the log may hold line breaks and tabs; each stays one line of the file.
    status.lastLines = {"2027/1/3 06:11:00  第一行\r\n第二行\tend 1", "2027/1/3 06:12:00  欢迎使用！"};
    return status;
}

TEST(ServiceStatusTest, AWholeFileReadsBackAsWrittenAndAnythingLessDoesNot)
{
    ServiceStatus status = sample();
    const std::string file = status.encode();
    const std::optional<ServiceStatus> read = ServiceStatus::parse(file);
    ASSERT_TRUE(read.has_value()) << file;
    // The line comes back flattened: the \r\n pair becomes one space, and so does the tab.
    status.lastLines[0] = "2027/1/3 06:11:00  第一行 第二行 end 1";
    EXPECT_EQ(*read, status);

    // Cut anywhere, one byte changed, or grown: never taken for a whole file.
    for (std::size_t size = 0; size < file.size(); ++size) {
        EXPECT_EQ(ServiceStatus::parse(file.substr(0, size)), std::nullopt) << size;
    }
    std::string changed = file;
    // The offset 5 skips "sent " and lands on the digit. A 9 is as good a number as a 5, so number
    // syntax alone cannot reject it.
    changed[file.find("sent 5") + 5] = '9';
    EXPECT_EQ(ServiceStatus::parse(changed), std::nullopt);
    EXPECT_EQ(ServiceStatus::parse(file + file), std::nullopt);
    EXPECT_EQ(ServiceStatus::parse(file + "pid 1\n"), std::nullopt);
}

TEST(ServiceStatusTest, TheReportShowsCountsChannelsAndTheLastLines)
{
    const std::string text = sample().describe();
    for (const char* part :
         {"pid 4242", "启动于 2027-01-03 18:10:05", "发送：发送中；定时计划：已开启\n",
          "发送池：8 条，未发：3 条，已发：5 条\n", "QQ群：发送（经QQ机器人）\n",
          "微信群：不发送（服务模式没有桌面）\n", "手淘群：暂停至 2027-01-03 18:30:00（发送太频繁）\n",
          "最近的日志：\n  2027/1/3 06:11:00  第一行"}) {
        EXPECT_THAT(text, HasSubstr(part));
    }
    EXPECT_LT(text.find("第一行"), text.find("欢迎使用！")) << "oldest first, as a journal reads";
}

} // namespace
