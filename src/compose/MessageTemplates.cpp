#include "compose/MessageTemplates.h"

#include "compose/ChannelName.h"

namespace MessageTemplates {
namespace {

struct ChannelTemplates {
    std::string_view channel;
    std::string Settings::*plain;
    std::string Settings::*coupon;
};

constexpr ChannelTemplates kChannelTemplates[] = {
    {ChannelName::kQq, &Settings::编辑框_无券文案QQ, &Settings::编辑框_有券文案QQ},
    {ChannelName::kWeChat, &Settings::编辑框_无券文案微信, &Settings::编辑框_有券文案微信},
    {ChannelName::kMobileTaobao, &Settings::编辑框_无券文案手淘, &Settings::编辑框_有券文案手淘},
};

} // namespace

const std::string& defaultTemplate(bool withCoupon)
{
    // The form's defaults live with the settings; a fresh record holds them.
    static const Settings defaults;
    return withCoupon ? defaults.编辑框_有券文案微信 : defaults.编辑框_无券文案微信;
}

const std::string* templateFor(const Settings& settings, std::string_view channel, bool withCoupon)
{
    for (const auto& entry : kChannelTemplates) {
        if (entry.channel == channel) {
            return &(settings.*(withCoupon ? entry.coupon : entry.plain));
        }
    }
    return nullptr;
}

} // namespace MessageTemplates
