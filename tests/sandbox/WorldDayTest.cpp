#include "world/WorldDay.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// The restrictive hours of the bot are met on the day's clock, also past midnight, unless they
// come too late in the day for a send to meet them.
TEST(WorldDayTest, TheBotsRestrictiveHoursAreMetOnTheDaysClock)
{
    const std::int64_t start = WorldDay::todayAt(8, 0);
    const struct {
        int hours;
        SandboxOptions::DayRange range;
        std::optional<std::int64_t> from;
    } cases[] = {
        {24, {14 * 60, 16 * 60}, start + 6 * 60 * kMinute},
        {3, {14 * 60, 16 * 60}, std::nullopt},
        {24, {7 * 60, 9 * 60}, start}, // already restrictive at the start
        {24, {22 * 60, 7 * 60}, start + 14 * 60 * kMinute},
        {24, {7 * 60 + 30, 7 * 60 + 50}, std::nullopt}, // the day's last half hour
    };
    for (const auto& c : cases) {
        WorldDay day(c.hours, start);
        EXPECT_FALSE(day.restrictiveFrom());
        day.setRestrictive(c.range);
        EXPECT_EQ(day.restrictiveFrom(), c.from) << c.range.from << "-" << c.range.to;
    }
}

// The program must pause its QQ groups when the bot turns restrictive, and nothing may reach a QQ
// group while the pause the log announced lasts; the other channels go on.
TEST(WorldDayTest, TheQqGroupsMustPauseAndStayQuietUntilThePauseEnds)
{
    const WorldPlan plan = WorldPlan::make(1);
    const std::int64_t start = WorldDay::todayAt(8, 0);
    const auto at = [&](int hour, int minute) { return start + ((hour - 8) * 60 + minute) * kMinute; };
    const auto pauseFaults = [](const std::vector<std::string>& faults) {
        std::vector<std::string> found;
        std::copy_if(faults.begin(), faults.end(), std::back_inserter(found),
                     [](const std::string& f) { return f.find("pause") != std::string::npos; });
        return found;
    };
    DeliveryCheck::Verdict verdict;

    WorldDay unheeded(24, start);
    unheeded.setRestrictive({14 * 60, 16 * 60});
    EXPECT_EQ(
        pauseFaults(unheeded.judge(verdict, {}, plan, 6, 1)),
        std::vector<std::string>{"the QQ bot turned restrictive at 14:00, and the program never paused its "
                                 "QQ groups (no \"QQ号可能被风控，QQ群暂停发送到 HH:MM\" line)"});

    WorldDay day(24, start);
    day.setRestrictive({14 * 60, 16 * 60});
    day.logged("QQ号可能被风控，QQ群暂停发送到 15:05", at(14, 5), false);
    // A pause that runs past midnight ends on the next day.
    day.logged("QQ号可能被风控，QQ群暂停发送到 07:10", at(23, 0), false);
    const std::vector<SimMessage> fine = {{SimDesktop::kQq, "QQ群1", "a", {}, at(14, 4)},
                                          {SimDesktop::kWeChat, "微信群1", "b", {}, at(14, 30)},
                                          {DeliveryCheck::kMobileTaobao, "手淘群1", "c", {}, at(23, 30)},
                                          {SimDesktop::kQq, "QQ群1", "d", {}, at(15, 6)}};
    EXPECT_EQ(pauseFaults(day.judge(verdict, fine, plan, 6, 1)), std::vector<std::string>{});
    for (const std::int64_t when : {at(14, 30), at(23, 59) + 60 * kMinute}) {
        std::vector<SimMessage> early = fine;
        early.push_back({SimDesktop::kQq, "QQ群2", "e", {}, when});
        const std::vector<std::string> faults = pauseFaults(day.judge(verdict, early, plan, 6, 1));
        ASSERT_EQ(faults.size(), 1u);
        EXPECT_NE(faults[0].find("QQ group \"QQ群2\" received a message at "), std::string::npos)
            << faults[0];
    }
    EXPECT_NE(day.report().find("QQ群因风控暂停 2 次（14:05 起，到 07:10）"), std::string::npos)
        << day.report();

    // Deals the engine took while the QQ groups were paused may lack the QQ groups, and only them.
    WorldPlan four = WorldPlan::make(4);
    std::vector<PoolRow> waiting;
    for (std::size_t i = 0; i < four.deals.size(); ++i) {
        day.addProduct(four.deals[i].item.id, i);
        waiting.push_back(row(four.deals[i], false));
    }
    day.poolChanged({PoolChange::Kind::Reset, 0, 0, waiting, 4, 0});
    // As the pause began; in its last minute (the log names only the minute); in it; after it.
    const std::int64_t taken[] = {at(14, 2), at(15, 5) + 30'000, at(14, 40), at(16, 0)};
    for (std::size_t i = 0; i < 4; ++i) {
        day.poolChanged({PoolChange::Kind::Changed, i, 1, {row(four.deals[i], true)}, 4, i + 1}, taken[i]);
    }
    DeliveryCheck::Verdict held;
    held.incomplete = {0, 1, 2, 3};
    held.lackingOnlyInQq = {0, 1, 3}; // deal 2 lacks a WeChat group too
    const std::vector<std::string> faults = day.judge(held, fine, four, 6, 1);
    const auto lost = std::find_if(faults.begin(), faults.end(),
                                   [](const std::string& f) { return f.starts_with("deals that did not"); });
    ASSERT_NE(lost, faults.end());
    const bool excused[] = {true, true, false, false};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lost->find(four.deals[i].item.title) == std::string::npos, excused[i]) << i << *lost;
    }

    WorldDay::Sample sample;
    sample.hour = 7;
    sample.heldBack = 4;
    sample.refused = 2;
    EXPECT_NE(day.noteHour(sample).find("暂缓送达 4 次，QQ机器人风控拒发 2 次"), std::string::npos);
}

} // namespace
