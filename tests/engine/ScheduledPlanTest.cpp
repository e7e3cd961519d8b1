/*
 * Checks how timed plans are built, edited, saved, found due and marked as done. A plan is a row
 * of four texts: time, kind, content and state, the state being 未执行 or the date of its last run.
 * The editing tests work on the settings of an EngineWorld; the due check needs just a row and a
 * local time.
 */
#include "EngineWorld.h"

#include "engine/ScheduledPlan.h"

#include <gtest/gtest.h>

namespace {

TEST(ScheduledPlanTest, ARowCarriesTheMessageOrTheKindsDescription)
{
    struct Case {
        const char* kind;
        const char* content;
    };
    const Case cases[] = {
        {"开始发送", "08:30（不算秒，只算时分）的时候才会开始发送！"},
        {"停止发送", "08:30（不算秒，只算时分）的时候才会停止发送！"},
        {"关闭电脑", "08:30（不算秒，只算时分）的时候才会关闭电脑！"},
        {"发送消息", "大家早上好"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduledPlan::row("08:30", c.kind, "大家早上好"),
                  (ListFile::Row{"08:30", c.kind, c.content, "未执行"}));
}

TEST(ScheduledPlanTest, AddingAndDeletingEditTheSavedList)
{
    EngineWorld world;
    ScheduledPlan::add(world.settings, "08:30", "开始发送", "");
    ScheduledPlan::add(world.settings, "21:00", "发送消息", "晚安");
    EXPECT_TRUE(ScheduledPlan::remove(world.settings, 0));
    // After the first removal one row is left, so place 5 is out of range: remove() returns false
    // and the 21:00 row stays.
    EXPECT_FALSE(ScheduledPlan::remove(world.settings, 5));
    ASSERT_TRUE(world.settings.save());

    const std::vector<ListFile::Row> saved = ListFile::read(world.root.path() / "config" / "ds.qz", 4);
    EXPECT_EQ(saved, (std::vector<ListFile::Row>{{"21:00", "发送消息", "晚安", "未执行"}}));
}

TEST(ScheduledPlanTest, APlanIsDueOnceADayAtItsHourAndMinuteReadAsNumbers)
{
    struct Case {
        ListFile::Row plan;
        LocalDateTime now;
        bool due;
    };
    const LocalDateTime at0830{2018, 1, 10, 8, 30, 59};
    // Seconds don't matter: 08:30 is due at 8:30:59 but not at 8:31:00. "8:05" matches without its
    // leading zero. Today's date as the state blocks a second run, yesterday's does not. A time
    // without a colon is not due, and an empty one is not taken for midnight.
    const Case cases[] = {
        {{"08:30", "开始发送", "", "未执行"}, at0830, true},
        {{"08:30", "开始发送", "", "未执行"}, {2018, 1, 10, 8, 31, 0}, false},
        {{"8:05", "开始发送", "", "未执行"}, {2018, 1, 10, 8, 5, 0}, true},
        {{"08:30", "开始发送", "", "2018年1月10"}, at0830, false},
        {{"08:30", "开始发送", "", "2018年1月9"}, at0830, true},
        {{"0830", "开始发送", "", "未执行"}, at0830, false},
        {{"", "开始发送", "", "未执行"}, {2018, 1, 10, 0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ScheduledPlan::isDue(c.plan, c.now), c.due) << c.plan[0] << " " << c.plan[3];
    EXPECT_EQ(ScheduledPlan::dateText({2018, 1, 10}), "2018年1月10");
}

TEST(ScheduledPlanTest, AStampGoesOnlyToThePlanThatFired)
{
    EngineWorld world;
    ScheduledPlan::add(world.settings, "08:30", "开始发送", "");
    const ListFile::Row seen = world.settings.snapshot()->超级列表框_定时[0];
    // The user replaced the list in the meantime: the row at that place is another plan.
    ASSERT_TRUE(ScheduledPlan::remove(world.settings, 0));
    ScheduledPlan::add(world.settings, "09:00", "停止发送", "");

    // Place 0 now holds the 09:00 plan, which differs from the row seen, so the stamp is refused.
    EXPECT_FALSE(ScheduledPlan::stamp(world.settings, 0, seen, "2018年1月10"));
    EXPECT_EQ(world.settings.snapshot()->超级列表框_定时[0][3], "未执行");
}

} // namespace
