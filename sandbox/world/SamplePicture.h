#pragma once

#include "world/SampleDeal.h"

#include <string>

// The product pictures of the sandbox: drawn at start-up, a card in the deal's own colour with
// its title and price. Needs the GUI application object (fonts).
class SamplePicture {
public:
    static constexpr int kSide = 400;

    // The picture as PNG bytes.
    static std::string draw(const SampleDeal& deal);
    // Whether the picture file at path shows this deal's card: its size, and its border in the
    // deal's colour (loosely, so a re-encoded copy still counts).
    static bool shows(const std::string& path, const SampleDeal& deal);
};
