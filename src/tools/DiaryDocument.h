#pragma once

#include <string>
#include <string_view>

// One product of a diary, as the diary conversion found it.
struct DiaryProduct {
    std::string itemId;
    std::string title;
    std::string link; // the user's affiliate link
    std::string price;
    std::string couponValue; // "" without a coupon
    std::string pictureUrl;
};

// The text of a QQ-diary file: a header, then one block per product, each followed by CR LF.
// A block shows the product's picture, its title cut to 18 characters and its price after the
// coupon, all three linked to the affiliate link. Every value is HTML-escaped, so a title with
// "<" or a quote cannot break the diary page.
namespace DiaryDocument {

inline constexpr int kTitleCharacters = 18;

std::string header();
std::string block(const DiaryProduct& product);
// "券后价：" + the price after the coupon, exact to the cent.
std::string priceText(const DiaryProduct& product);

} // namespace DiaryDocument
