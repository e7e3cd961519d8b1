#pragma once

#include <string>

// The texts a price poster shows, as the converted product record stores them for posters
// (".00" removed, an empty coupon amount as "0").
struct PosterInput {
    std::string posterImage; // path of the product picture file
    std::string channelLink; // the link the QR code carries
    std::string title;
    std::string recommendation;
    std::string couponAmount;
    std::string finalPrice;
    std::string priceAfterCoupon;
};
