#pragma once

#include "platform/SecretBox.h"

#include <optional>
#include <string>
#include <string_view>

// The stored form of a secret option: the sealed text behind a prefix, so that a plain value left
// by an older version is still recognised and accepted.
class SecretCodec {
public:
    static constexpr std::string_view kPrefix = "xdsealed:";

    explicit SecretCodec(SecretBox& box);

    static bool isSealed(std::string_view stored);
    // The plain text; a plain stored value is returned as it is. nullopt when a sealed value
    // cannot be opened (another user's key, a lost key file, damage).
    std::optional<std::string> open(std::string_view stored);
    // The stored form of plain. Keeps previous when it already seals the same text, so saving an
    // unchanged secret rewrites the same bytes. "" for "". nullopt when it cannot be sealed.
    std::optional<std::string> seal(std::string_view plain, std::string_view previous);

private:
    SecretBox& m_box;
};
