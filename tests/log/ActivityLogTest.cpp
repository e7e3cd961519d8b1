#include "log/ActivityLog.h"

#include "fakes/FakeClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

LocalDateTime at(int year, int month, int day, int hour, int minute, int second)
{
    LocalDateTime t;
    t.year = year;
    t.month = month;
    t.day = day;
    t.hour = hour;
    t.minute = minute;
    t.second = second;
    return t;
}

struct LogFixture : ::testing::Test {
    FakeClock clock;
    StatusLine statusLine;
    SentCounter sent;
    ActivityLog log{clock, statusLine, sent};
};

TEST_F(LogFixture, TimeIsTheDateThenTheTwelveHourClockWithoutMarker)
{
    const struct {
        LocalDateTime time;
        const char* shown;
    } cases[] = {
        {at(2018, 1, 10, 14, 5, 9), "2018/1/10 02:05:09"},
        {at(2018, 1, 10, 0, 30, 0), "2018/1/10 12:30:00"},
        {at(2018, 12, 31, 12, 0, 0), "2018/12/31 12:00:00"},
        {at(2019, 7, 4, 23, 59, 59), "2019/7/4 11:59:59"},
        {at(2019, 7, 4, 9, 0, 1), "2019/7/4 09:00:01"},
    };
    for (const auto& c : cases) {
        clock.set(c.time);
        log.add("x");
        EXPECT_EQ(log.rows().front().time, c.shown);
    }
}

TEST_F(LogFixture, NewestLineIsOnTop)
{
    log.add("first");
    log.add("second");
    const auto rows = log.rows();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].text, "second");
    EXPECT_EQ(rows[1].text, "first");
}

TEST_F(LogFixture, HundredthLineClearsTheLogAndLeavesOnlyTheCleanupLine)
{
    std::vector<LogChange> changes;
    log.addObserver([&](const LogChange& c) { changes.push_back(c); });
    clock.set(at(2018, 1, 10, 8, 0, 0));
    for (int i = 1; i <= 99; ++i) {
        log.add("line " + std::to_string(i));
    }
    ASSERT_EQ(log.size(), 99u);
    EXPECT_EQ(log.rows().front().text, "line 99");

    clock.set(at(2018, 1, 10, 20, 15, 0));
    log.add("line 100");
    const auto rows = log.rows();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text, "日记数据过多，已进行自动清理！");
    EXPECT_EQ(rows[0].time, "2018/1/10 08:15:00");
    ASSERT_EQ(changes.size(), 100u);
    EXPECT_FALSE(changes[98].cleared);
    EXPECT_TRUE(changes[99].cleared);
    EXPECT_EQ(changes[99].row.text, rows[0].text);

    log.add("after");
    EXPECT_EQ(log.size(), 2u);
}

TEST_F(LogFixture, EveryLineShowsTheEnginesSentCount)
{
    EXPECT_EQ(statusLine.label(StatusLine::Label::Sent).text, "已发：0 条");
    sent.increment();
    sent.increment();
    EXPECT_EQ(statusLine.label(StatusLine::Label::Sent).text, "已发：0 条"); // only a log line refreshes it
    log.add("x");
    EXPECT_EQ(statusLine.label(StatusLine::Label::Sent).text, "已发：2 条");
}

// The count is read and shown inside the log's step, so the label never goes back to an older
// count while several threads log and the engine counts.
TEST_F(LogFixture, SentLabelNeverGoesBackUnderConcurrentLines)
{
    std::vector<std::string> shown;
    statusLine.addObserver([&](StatusLine::Label label, const StatusLabel& value) {
        if (label == StatusLine::Label::Sent) {
            shown.push_back(value.text);
        }
    });
    std::vector<std::jthread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                sent.increment();
                log.add("line");
            }
        });
    }
    threads.clear();
    auto countOf = [](const std::string& text) {
        return std::stoll(text.substr(std::string("已发：").size()));
    };
    ASSERT_EQ(shown.size(), 2000u);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        ASSERT_LE(countOf(shown[i - 1]), countOf(shown[i])) << "at " << i;
    }
    EXPECT_EQ(shown.back(), "已发：2000 条");
    EXPECT_LT(log.size(), ActivityLog::kMaxRows);
}

} // namespace
