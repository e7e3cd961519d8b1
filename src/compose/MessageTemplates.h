#pragma once

#include "settings/Settings.h"

#include <array>
#include <string>
#include <string_view>

// The placeholders of the message templates, the placeholder buttons of the 文案 page and the
// templates each channel uses.
namespace MessageTemplates {

inline constexpr std::string_view kTitle = "#宝贝标题#";
inline constexpr std::string_view kListPrice = "#商品原价#";
inline constexpr std::string_view kDiscountPrice = "#折扣价格#";
inline constexpr std::string_view kCouponAmount = "#优惠券价格#";
inline constexpr std::string_view kPriceAfterCoupon = "#券后价格#";
inline constexpr std::string_view kToken = "#淘口令#";
inline constexpr std::string_view kLink = "#下单连接#";
inline constexpr std::string_view kRecommendation = "#推荐语句#";
inline constexpr std::string_view kTime = "#时间#";

// The buttons of the two groups (有券文案标签, 无券文案标签), in the order they stand; each
// copies its placeholder to the clipboard.
inline constexpr std::array<std::string_view, 8> kCouponButtons = {
    kTitle, kListPrice, kPriceAfterCoupon, kToken, kCouponAmount, kLink, kRecommendation, kTime,
};
inline constexpr std::array<std::string_view, 7> kPlainButtons = {
    kTitle, kListPrice, kDiscountPrice, kToken, kLink, kRecommendation, kTime,
};

// What "复制默认模板" of a group copies: the default WeChat template of that kind.
const std::string& defaultTemplate(bool withCoupon);

// The template a channel ("QQ群", "微信群", "手淘群") uses for a kind; nullptr for any other
// channel.
const std::string* templateFor(const Settings& settings, std::string_view channel, bool withCoupon);

} // namespace MessageTemplates
