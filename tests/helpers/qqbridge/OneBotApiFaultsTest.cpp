#include "helpers/qqbridge/OneBotApi.h"

#include "fakes/FakeOneBot.h"
#include "sources/CoreApp.h"
#include "web/FaultServers.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

struct Outcome {
    bool done = false;
    std::optional<std::string> answer;
    std::string error;
};

Outcome callOnce(OneBotApi& api)
{
    Outcome outcome;
    api.call("get_group_list", [&outcome](std::optional<std::string> answer, std::string error) {
        outcome = {true, std::move(answer), std::move(error)};
    });
    EXPECT_TRUE(pumpUntil([&] { return outcome.done; }));
    return outcome;
}

// A bot API that hangs, resets, answers garbage or a huge body, redirects in a loop or shows an
// untrusted certificate: each call ends (within the call's time-out) with no answer and a reason
// the bridge logs; the bridge's next call reaches the bot once it answers again.
TEST(OneBotApiFaultsTest, EachFaultEndsTheCallWithAReason)
{
    const FaultServers faults;
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        OneBotApi api(fault.url.substr(0, fault.url.size() - 1), "token");
        const Outcome outcome = callOnce(api);
        EXPECT_FALSE(outcome.answer.has_value());
        EXPECT_FALSE(outcome.error.empty());
    }

    FakeOneBot bot("token");
    ASSERT_TRUE(bot.start());
    OneBotApi api(bot.apiUrl(), "token");
    const Outcome outcome = callOnce(api);
    EXPECT_TRUE(outcome.answer.has_value()) << outcome.error;
}

} // namespace
