#include "channels/RiskSignals.h"

#include <gtest/gtest.h>

namespace {

using Signal = SendOutcome::Signal;

// The answers as the services give them, and what each says about the account.
TEST(RiskSignals, TheServicesAnswersTellARestrictedAccountFromARefusedMessage)
{
    struct Case {
        RiskService service;
        std::string code;
        std::string text;
        Signal signal;
    };
    const Case cases[] = {
        // NapCat's answer to a send of a held-back account: a time-out that is none.
        {RiskService::QqBot, "1200",
         "Timeout: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg "
         "ListenerName:NodeIKernelMsgListener/onMsgInfoListUpdate EventRet:\n{\n    \"result\": 0\n}",
         Signal::Restricted},
        // The same kernel time-out for another call is only slow.
        {RiskService::QqBot, "1200", "Timeout: NTEvent serviceAndMethod:NodeIKernelGroupService/getGroupList",
         Signal::TimedOut},
        {RiskService::QqBot, "100", "请参考 go-cqhttp 端输出\nSEND_MSG_API_ERROR\n", Signal::Restricted},
        {RiskService::QqBot, "100", "群消息发送失败: 账号可能被风控", Signal::Restricted},
        {RiskService::QqBot, "1200", "send failed: account under RISK control", Signal::Restricted},
        {RiskService::QqBot, "1200", "Error: 群 100009 不存在或机器人不在群内", Signal::Refused},
        // NapCat's answer for a group the account was removed from names the send call too.
        {RiskService::QqBot, "1200",
         "EventChecker Failed: NTEvent serviceAndMethod:NodeIKernelMsgService/sendMsg EventRet:\n{\n    "
         "\"result\": 110,\n    \"errMsg\": \"发送失败，你已被移出该群，请重新加群。\"\n}",
         Signal::Refused},
        {RiskService::QqBot, "1200", "Error: 消息过长", Signal::Refused},
        {RiskService::QqBot, "1200", "Error: 发送消息失败", Signal::Refused},
        {RiskService::MobileTaobao, "", R"({"ret":["RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试"]})",
         Signal::Restricted},
        {RiskService::MobileTaobao, "", R"({"ret":["FAIL_SYS_USER_VALIDATE::请先完成验证"]})",
         Signal::Restricted},
        // A lost session is the login's business, not a sign of risk control.
        {RiskService::MobileTaobao, "", R"({"ret":["FAIL_SYS_SESSION_EXPIRED::Session过期"]})",
         Signal::Refused},
        {RiskService::MobileTaobao, "", R"({"ret":["FAIL_BIZ_NOT_GROUP_MEMBER::不是群成员"]})",
         Signal::Refused},
        {RiskService::Window, "", "无法激活窗口，跳过该群", Signal::NoFocus},
        // The bot's words are no window's.
        {RiskService::Window, "", "账号可能被风控", Signal::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(RiskSignals::classify(c.service, c.code, c.text).signal, c.signal);
    }
}

TEST(RiskSignals, OnlyASkipTheTableKnowsGetsASignal)
{
    EXPECT_EQ(
        RiskSignals::classified(SendOutcome::skipped("无法激活窗口，跳过该群"), RiskService::Window).signal,
        Signal::NoFocus);
    // Our own skips (a failed clipboard write) say nothing about the account.
    EXPECT_EQ(RiskSignals::classified(SendOutcome::skipped("写入剪贴板失败"), RiskService::Window).signal,
              Signal::None);
    EXPECT_EQ(RiskSignals::classified(SendOutcome::delivered(), RiskService::Window),
              SendOutcome::delivered());
    // A signal the channel gave stays.
    EXPECT_EQ(
        RiskSignals::classified(SendOutcome::skipped("x", Signal::Restricted), RiskService::Window).signal,
        Signal::Restricted);
}

} // namespace
