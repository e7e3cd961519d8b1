#include "world/WorldDay.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr std::int64_t kMinute = 60'000;

PoolRow row(const SampleDeal& deal, bool sent)
{
    PoolEntry entry;
    entry.status = sent ? PoolEntry::kSent : PoolEntry::kWaiting;
    entry.text = deal.dealText();
    return std::make_shared<const PoolEntry>(entry);
}

TEST(WorldDayTest, TheDaysPlansAndOffersFollowItsClock)
{
    const std::int64_t start = WorldDay::todayAt(8, 0);
    WorldDay day(24, start);
    const std::vector<ListFile::Row> plans = day.plans();
    ASSERT_EQ(plans.size(), 4u);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"09:00", "停止发送"}, {"09:30", "开始发送"}, {"09:45", "发送消息"}, {"07:30", "发送消息"}};
    for (std::size_t i = 0; i < plans.size(); ++i) {
        EXPECT_EQ(plans[i][0], expected[i].first);
        EXPECT_EQ(plans[i][1], expected[i].second);
    }
    EXPECT_EQ(plans[3][2], day.announcements()[1]);
    EXPECT_EQ(WorldDay(3, start).plans().size(), 3u); // too short for the evening's announcement

    EXPECT_FALSE(day.nextOffer(start + 4 * kMinute));
    EXPECT_EQ(day.nextOffer(start + 5 * kMinute), WorldPlan::Source::MonitoredGroup);
    EXPECT_FALSE(day.nextOffer(start + 5 * kMinute));
    // A late look takes every offer that fell due, one at a time, in turn.
    EXPECT_EQ(day.nextOffer(start + 20 * kMinute), WorldPlan::Source::Cloud);
    EXPECT_EQ(day.nextOffer(start + 20 * kMinute), WorldPlan::Source::CollectionGroup);
    EXPECT_FALSE(day.nextOffer(start + 20 * kMinute));
    std::size_t offers = 3;
    while (day.nextOffer(day.end())) {
        ++offers;
    }
    // Every six minutes from 08:05 to 06:45, the last still in time for the cloud's hourly update.
    EXPECT_EQ(offers, (24 * 60 - WorldDay::kLastOfferBeforeEndMinutes - 5) / 6 + 1);
}

// What the day learns from the pool and the deliveries, and what it calls wrong.
TEST(WorldDayTest, OnlyAnAutoClearOrTheStopPlanExcusesADealThatDidNotReachEveryGroup)
{
    WorldPlan plan = WorldPlan::make(3);
    WorldDay day(3, WorldDay::todayAt(8, 0));
    for (std::size_t i = 0; i < plan.deals.size(); ++i) {
        day.addProduct(plan.deals[i].item.id, i);
    }
    // Deal 0 was sent before the clear; deal 1 waited and was cleared; deal 2 came after it.
    day.poolChanged({PoolChange::Kind::Reset, 0, 0, {row(plan.deals[0], false)}, 1, 0});
    day.poolChanged({PoolChange::Kind::Inserted, 1, 1, {row(plan.deals[1], false)}, 2, 0});
    PoolEntry converted;
    converted.status = PoolEntry::kSent;
    converted.text = "已转换的文案，不再有商品编号";
    day.poolChanged({PoolChange::Kind::Changed, 0, 1, {std::make_shared<const PoolEntry>(converted)}, 2, 1});
    day.poolChanged({PoolChange::Kind::Reset, 0, 0, {}, 0, 0});
    day.poolChanged({PoolChange::Kind::Inserted, 0, 1, {row(plan.deals[2], false)}, 1, 0});

    const std::int64_t restart = day.start() + WorldDay::kRestartMinute * kMinute;
    EXPECT_FALSE(day.awaitingQuiet(day.start() + 59 * kMinute));
    EXPECT_TRUE(day.awaitingQuiet(day.start() + 61 * kMinute));
    day.quietFrom(day.start() + 61 * kMinute, {0}); // the stop plan ended deal 0's posting half way
    EXPECT_FALSE(day.awaitingQuiet(day.start() + 62 * kMinute));

    DeliveryCheck::Verdict verdict;
    verdict.announcements = 6;
    verdict.incomplete = {0, 1};
    std::vector<SimMessage> delivered = {{"QQ", "群", "x", {}, restart + 1}};
    EXPECT_EQ(day.judge(verdict, delivered, plan, 6, 10), std::vector<std::string>{});

    verdict.incomplete = {1, 2};
    delivered.push_back({"QQ", "群", "y", {}, restart - kMinute});
    const std::vector<std::string> faults = day.judge(verdict, delivered, plan, 6, 120);
    ASSERT_EQ(faults.size(), 3u);
    EXPECT_NE(faults[0].find(plan.deals[2].item.title), std::string::npos) << faults[0];
    EXPECT_EQ(faults[0].find(plan.deals[1].item.title), std::string::npos) << faults[0];
    EXPECT_NE(faults[1].find("while the sending was stopped"), std::string::npos) << faults[1];
    EXPECT_NE(faults[2].find("not trimmed"), std::string::npos) << faults[2];

    WorldDay quiet(3, WorldDay::todayAt(8, 0));
    verdict = {};
    const std::vector<std::string> idle = quiet.judge(verdict, {}, plan, 6, 1);
    EXPECT_EQ(idle, (std::vector<std::string>{"announcements arrived 0 times, not 6",
                                              "the sending did not end after the stop plan at 09:00",
                                              "the auto-clear never ran"}));
}

} // namespace
