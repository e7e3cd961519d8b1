#include "world/WorldSchedule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>

namespace WorldSchedule {
namespace {

// The start: the fakes, the program, the logins the world hands in, the first deals arriving.
constexpr double kStartSeconds = 60;
// A conversion pauses after each coupon-page and alliance lookup; a deal needs up to two.
constexpr double kConversionSeconds = 2 * 2.0;
// Every deal of the world carries one picture.
constexpr double kPicturesPerDeal = 1;

double seconds(const std::string& text)
{
    return std::max(0.0, std::strtod(text.c_str(), nullptr));
}

// The QQ channel's waits for one group: before the input, after the click, between the pastes
// (each picture its own paste before the text), and around its two Enters.
double qqGroupSeconds()
{
    return 0.2 + 0.2 + 0.2 * kPicturesPerDeal + 0.2 + 0.2 + 0.5;
}

// Through the QQ bot: each picture its own message before the text, the account's messages the
// bot's gap apart, and a tenth of a second for each call (the group list, the sends).
double qqBotGroupSeconds(const WorldPlan& plan)
{
    const double messages = kPicturesPerDeal + 1;
    return messages * (plan.qqBotGapMs / 1000.0 + 0.1) + 0.1;
}

// The WeChat channel's waits for one group in its chat window: each picture copied, pasted (the
// paste's five steps), sent with two clicks and followed by the picture delay; then the text the
// same way.
double weChatGroupSeconds(const Settings& s)
{
    const double paste = 5 * 0.2;
    const double send = 2 * 0.2;
    return kPicturesPerDeal * (0.2 + paste + send + seconds(s.编辑框_微信延迟图片)) + 0.2 + paste + 0.2 +
           send;
}

// The mobile-Taobao channel's wait for one group: the picture delay (at least a second), and a
// second for the two calls.
double mobileGroupSeconds(const Settings& s)
{
    return std::max(1.0, seconds(s.编辑框_手淘延迟图片)) + 1.0;
}

} // namespace

double idleSeconds(const WorldPlan& plan, const Settings& s)
{
    const double groupPause = std::max(1.0, seconds(s.编辑框_群之间等待2));
    const auto channel = [&](std::size_t groups, double perGroup) {
        return groups == 0 ? 0.0 : kConversionSeconds + static_cast<double>(groups) * (groupPause + perGroup);
    };
    const double perDeal =
        std::max(1.0, seconds(s.编辑框_发完后等待2)) +
        channel(plan.qqGroups.size(), plan.qqThroughBot ? qqBotGroupSeconds(plan) : qqGroupSeconds()) +
        channel(plan.weChatGroups.size(), weChatGroupSeconds(s)) +
        channel(plan.mobileGroups.size(), mobileGroupSeconds(s));
    return static_cast<double>(plan.deals.size()) * perDeal;
}

int limitSeconds(const WorldPlan& plan, const Settings& settings)
{
    return static_cast<int>(std::ceil(idleSeconds(plan, settings) * 1.25 + kStartSeconds));
}

} // namespace WorldSchedule
