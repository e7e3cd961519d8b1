#pragma once

#include "compose/ProductInfo.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

// What preparing an entry needs from the picture tools. The picture tools need a GUI toolkit,
// so the program's composition root implements this over them; tests give a fake.
class PictureService {
public:
    struct Size {
        int width = 0;
        int height = 0;
    };

    virtual ~PictureService() = default;

    // The picture at an http(s) address, from the picture cache or downloaded; empty when none
    // came (or for any other kind of address). Only bytes that decode as a picture count.
    virtual std::string fetch(const std::string& url) = 0;
    // The file-name extension of the picture's type ("jpg", "png", …); "" when the bytes are not a
    // picture type we know.
    virtual std::string type(std::string_view bytes) const = 0;
    // 0 × 0 when the bytes cannot be decoded.
    virtual Size size(std::string_view bytes) const = 0;
    // Draws the QR price poster of the product (posterImage, channelLink, title, recommendation,
    // couponAmount, finalPrice, priceAfterCoupon) and returns the poster file's path; "" when it
    // could not be written.
    virtual std::string makePoster(const ProductInfo& product) = 0;
};

class Waiter;

// Builds the picture service of one run around that run's waiter, so that a stop ends its
// downloads.
using PictureServiceMaker = std::function<std::unique_ptr<PictureService>(Waiter& waiter)>;
