#pragma once

#include <string>

// One converted product, every field a text as the services and the conversion give it. The
// link conversion fills it; the templates, the posters, the channels and the send engine read it.
struct ProductInfo {
    std::string itemId;
    std::string title; // the item's title, or the deal's own title line when it has one
    std::string imageUrl;
    std::string originalPrice; // list price
    std::string finalPrice;    // current price before the coupon
    std::string salesVolume;
    std::string shopKind; // "天猫" or "淘宝"
    std::string commissionRate;
    std::string couponAmount; // in yuan; "0" when there is none
    std::string priceAfterCoupon;
    std::string affiliateLink; // the click URL before any coupon suffix or shortening
    std::string promotionLink; // the link put into the message
    std::string channelLink;   // the link the channel's QR poster carries
    std::string taobaoToken;
    std::string recommendation;
    std::string message;
    std::string messageFirstLine; // the entry's title for the send engine
    std::string messageText;      // the message without link lines, token lines and the copy hint
    std::string posterImage;      // path of the picture the QR poster is drawn from
};
