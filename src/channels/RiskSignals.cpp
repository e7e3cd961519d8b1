#include "channels/RiskSignals.h"

#include <algorithm>
#include <cctype>

namespace RiskSignals {
namespace {

using enum RiskService;
using Signal = SendOutcome::Signal;

// First match wins: the specific lines come before the general ones.
constexpr RiskRule kRules[] = {
    // NapCat: the kernel never confirms a message of a held-back account, and answers 1200 after
    // its send time-out; it looks like a network fault but is not one.
    {QqBot, "1200", {"Timeout: NTEvent", "sendMsg"}, Signal::Restricted, "发送超时，账号可能被风控"},
    // go-cqhttp logs "群消息发送失败: 账号可能被风控" and answers its API with this.
    {QqBot, "100", {"SEND_MSG_API_ERROR", ""}, Signal::Restricted, "发送失败，账号可能被风控"},
    {QqBot, "", {"风控", ""}, Signal::Restricted, "账号可能被风控"},
    {QqBot, "", {"risk", ""}, Signal::Restricted, "账号可能被风控"},
    {QqBot, "", {"不在群内", ""}, Signal::Refused, "机器人不在该群"},
    {QqBot, "", {"not in group", ""}, Signal::Refused, "机器人不在该群"},
    // NapCat, for a group the account was removed from.
    {QqBot, "", {"移出该群", ""}, Signal::Refused, "机器人已被移出该群"},
    {QqBot, "", {"禁言", ""}, Signal::Refused, "群内禁言"},
    {QqBot, "", {"过长", ""}, Signal::Refused, "消息过长"},
    {QqBot, "", {"too long", ""}, Signal::Refused, "消息过长"},
    {QqBot, "", {"timeout", ""}, Signal::TimedOut, "发送超时"},
    // mtop: the anti-bot wall ("哎哟喂,被挤爆啦") and an account asked to verify itself.
    {MobileTaobao, "", {"RGV587_ERROR", ""}, Signal::Restricted, "手淘号被拦截，可能被风控"},
    {MobileTaobao, "", {"FAIL_SYS_USER_VALIDATE", ""}, Signal::Restricted, "手淘号需要验证"},
    {MobileTaobao, "", {"FAIL_SYS_TRAFFIC_LIMIT", ""}, Signal::Restricted, "手淘号发送过于频繁"},
    {Window, "", {"无法激活窗口", ""}, Signal::NoFocus, "窗口无法激活"},
};

bool containsCaseless(std::string_view text, std::string_view word)
{
    const auto lower = [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); };
    return std::search(text.begin(), text.end(), word.begin(), word.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

bool matches(const RiskRule& rule, RiskService service, std::string_view code, std::string_view text)
{
    if (rule.service != service || (!rule.code.empty() && rule.code != code))
        return false;
    return std::all_of(rule.words.begin(), rule.words.end(),
                       [&](std::string_view word) { return word.empty() || containsCaseless(text, word); });
}

} // namespace

std::span<const RiskRule> rules()
{
    return kRules;
}

std::optional<Verdict> match(RiskService service, std::string_view code, std::string_view text)
{
    for (const RiskRule& rule : kRules) {
        if (matches(rule, service, code, text))
            return Verdict{rule.signal, std::string(rule.why)};
    }
    return std::nullopt;
}

Verdict classify(RiskService service, std::string_view code, std::string_view text)
{
    return match(service, code, text).value_or(Verdict{});
}

SendOutcome classified(SendOutcome outcome, RiskService service)
{
    if (outcome.kind != SendOutcome::Kind::Skipped || outcome.signal != SendOutcome::Signal::None)
        return outcome;
    if (const std::optional<Verdict> verdict = match(service, {}, outcome.reason))
        outcome.signal = verdict->signal;
    return outcome;
}

} // namespace RiskSignals
