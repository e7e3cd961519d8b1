#include "world/PostingAccount.h"

#include <gtest/gtest.h>

namespace {

WorldPlan plan()
{
    WorldPlan p = WorldPlan::make(2);
    p.qqGroups = {"#a"};
    p.weChatGroups = {"#b"};
    return p;
}

TEST(PostingAccountTest, CompleteOnceEveryDealWasSentToEveryGroupAndEachChannelFinished)
{
    const WorldPlan p = plan();
    PostingAccount account(p);
    for (int deal = 0; deal < 2; ++deal) {
        EXPECT_FALSE(account.judge().complete());
        account.add("正在进行第 1/1 个QQ群发送，群名：#a");
        account.add("QQ群发送完成！");
        account.add("正在进行第 1/1 个微信群发送，群名：#b");
        if (deal == 1) {
            EXPECT_FALSE(account.judge().complete()) << "the last paste is still under way";
        }
        account.add("微信群发送完成！");
    }
    const PostingAccount::Verdict verdict = account.judge();
    EXPECT_EQ(verdict.expected, 4u);
    EXPECT_EQ(verdict.posted, 4u);
    EXPECT_TRUE(verdict.complete());
}

TEST(PostingAccountTest, AGivenUpPasteOrGroupIsAFaultAndMissingGroupsAreNamed)
{
    const WorldPlan p = plan();
    PostingAccount account(p);
    account.add("正在进行第 1/1 个QQ群发送，群名：#a");
    EXPECT_EQ(account.judge().missing, " QQ群 \"#a\" 1/2; 微信群 \"#b\" 0/2;");
    account.add("无法激活窗口，跳过该群：#b");
    EXPECT_EQ(account.judge().fault, "the program gave up: 无法激活窗口，跳过该群：#b");
}

} // namespace
