#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Finds which product and which coupon a deal text is about.
class LinkResolver {
public:
    // Which query keys are cut out of a URL before its item id is read. The scan of a deal's links
    // removes every key that could end in "id="; the send pool's de-duplication keeps to a
    // shorter list.
    enum class IdKeys { Scan, Pool };

    // The digits after the last "id=" of url, once the listed keys are removed: at most the first
    // 13 characters are looked at and only their digits kept. "" when fewer than minDigits remain.
    static std::string itemIdFromItemUrl(std::string_view url, std::size_t minDigits,
                                         IdKeys keys = IdKeys::Scan);
};
