#pragma once

#include "fakes/FakeTopAnswers.h"

#include <cstdint>
#include <string>
#include <vector>

// One product of the sandbox's shop window, with the deal text a source would queue for it.
struct SampleDeal {
    FakeItem item;            // item.picture is set once the picture host runs
    std::string activityId;   // the coupon's; "" for a product without a coupon
    std::string couponAmount; // "10.00", as the coupon page writes it
    std::string blurb;        // the deal's selling line
    std::uint32_t colour = 0; // the picture's background, 0xRRGGBB; no two deals share one
    std::string pictureName;  // the file name on the picture host

    bool hasCoupon() const { return !activityId.empty(); }
    // The text the send pool holds: title, selling line, coupon link (when there is a coupon) and
    // the product's own link. The links are the ones conversion must replace.
    std::string dealText() const;
    std::string productLink() const;
    // What the alliance hands out for a product without a coupon.
    std::string auctionToken() const;
    std::string auctionShortLink() const;

    // Our own invented products: three with a coupon, three without.
    static std::vector<SampleDeal> catalogue();
    // The n-th product (from 0) of a day's supply: an id, colour and picture of its own, every
    // other one with a coupon. Unlike the catalogue's, ids start with 6392.
    static SampleDeal supply(std::size_t n);
};
