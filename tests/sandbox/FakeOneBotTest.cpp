/*
 * Posts group messages to a fake bot over HTTP under a clock set by hand, and compares the JSON
 * answers with the bot's own lists of received and refused messages. One test walks the edges of
 * the restrictive hours with a new bot for each case; the other keeps one bot and moves the clock
 * from before the hours to inside and past them. The clock is handed over once and changed
 * afterwards, so the bot has to read it at each send.
 */
#include "fakes/FakeOneBot.h"
#include "platform/Clock.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

constexpr const char* kToken = "bot-token-3";

class SetClock : public Clock {
public:
    // Counts from midnight and leaves the date out: 14:30 is 870 minutes, or 52,200,000 ms.
    std::int64_t nowMillis() const override { return (m_now.hour * 60 + m_now.minute) * 60'000LL; }
    LocalDateTime localNow() const override { return m_now; }
    void set(int hour, int minute)
    {
        m_now.hour = hour;
        m_now.minute = minute;
    }

private:
    LocalDateTime m_now;
};

// Without an HTTP answer status stays 0 and answer stays null.
struct Sent {
    int status = 0;
    nlohmann::json answer;
};

Sent send(FakeOneBot& bot, const std::string& group)
{
    httplib::Client client(bot.apiUrl());
    // The group goes out as a number, so stoll throws on an id that does not start with one. The
    // nested braces make message an array with one text segment.
    const nlohmann::json body = {{"group_id", std::stoll(group)},
                                 {"message", {{{"type", "text"}, {"data", {{"text", "今日好物"}}}}}}};
    const auto res = client.Post("/send_group_msg", {{"Authorization", std::string("Bearer ") + kToken}},
                                 body.dump(), "application/json");
    if (!res) {
        return {};
    }
    // With exceptions off, a body that is not JSON gives a discarded value instead of throwing.
    return {res->status, nlohmann::json::parse(res->body, nullptr, false)};
}

// The restrictive hours answer every send as NapCat does under risk control, and only inside
// them; a range may run past midnight.
TEST(FakeOneBotTest, RestrictiveHoursAnswerSendsAsRiskControlOnlyInsideThem)
{
    // Hours are minutes of the day, with from inside the range and to outside it: 15:59 is 959,
    // below 960, and is refused, while 16:00 goes through. From 22:00 to 7:00 is 1320 to 420, so
    // both 23:30 (1410) and 6:59 (419) fall inside.
    const struct {
        int from;
        int to;
        int hour;
        int minute;
        bool refused;
    } cases[] = {
        {14 * 60, 16 * 60, 13, 59, false}, {14 * 60, 16 * 60, 14, 0, true}, {14 * 60, 16 * 60, 15, 59, true},
        {14 * 60, 16 * 60, 16, 0, false},  {22 * 60, 7 * 60, 23, 30, true}, {22 * 60, 7 * 60, 6, 59, true},
        {22 * 60, 7 * 60, 7, 0, false},    {22 * 60, 7 * 60, 12, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.hour) + ":" + std::to_string(c.minute));
        // Declared before the bot so that it outlives it.
        SetClock clock;
        FakeOneBot bot(kToken);
        bot.setGroups({{"100001", "优惠群甲"}});
        ASSERT_TRUE(bot.start());
        bot.setRestrictiveHours(clock, c.from, c.to);
        clock.set(c.hour, c.minute);

        const Sent sent = send(bot, "100001");
        ASSERT_EQ(sent.status, 200); // NapCat answers a failed action with 200 too
        if (!c.refused) {
            EXPECT_EQ(sent.answer["status"], "ok");
            EXPECT_EQ(bot.received().size(), 1u);
            EXPECT_TRUE(bot.refused().empty());
            continue;
        }
        EXPECT_EQ(sent.answer["status"], "failed");
        EXPECT_EQ(sent.answer["retcode"], 1200);
        EXPECT_TRUE(sent.answer["data"].is_null());
        const std::string message = sent.answer["message"];
        EXPECT_TRUE(message.starts_with("Timeout: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg "
                                        "ListenerName:NodeIKernelMsgListener/onMsgInfoListUpdate EventRet:"))
            << message;
        EXPECT_TRUE(bot.received().empty());
        ASSERT_EQ(bot.refused().size(), 1u);
        EXPECT_EQ(bot.refused()[0].group, "100001");
        // The clock stands still during the send, so the recorded time can be compared exactly.
        EXPECT_EQ(bot.refused()[0].atMs, clock.nowMillis());
    }
}

// Outside the hours the bot is as strict as ever: a group it is not in is still refused as such.
TEST(FakeOneBotTest, RestrictiveHoursLeaveOtherRefusalsAsTheyAre)
{
    SetClock clock;
    clock.set(10, 0);
    FakeOneBot bot(kToken);
    bot.setGroups({{"100001", "优惠群甲"}});
    ASSERT_TRUE(bot.start());
    bot.setRestrictiveHours(clock, 14 * 60, 16 * 60);
    const Sent stranger = send(bot, "999999");
    // Risk control uses retcode 1200 as well, so the message text and the empty refused() list
    // tell the two apart.
    EXPECT_EQ(stranger.answer["retcode"], 1200);
    EXPECT_NE(std::string(stranger.answer["message"]).find("移出该群"), std::string::npos);
    EXPECT_TRUE(bot.refused().empty());

    clock.set(14, 30);
    EXPECT_EQ(send(bot, "999999").answer["message"], stranger.answer["message"]);
    EXPECT_EQ(send(bot, "100001").answer["status"], "failed");
    clock.set(16, 5);
    EXPECT_EQ(send(bot, "100001").answer["status"], "ok");
    // Four sends in all: one accepted, one refused for the hours, and two to the unknown group
    // that appear in neither list.
    EXPECT_EQ(bot.received().size(), 1u);
    EXPECT_EQ(bot.refused().size(), 1u);
}

} // namespace
