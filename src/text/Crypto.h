#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Keyed digests and random tokens for the program's local links.
namespace Crypto {

// HMAC-SHA256 of message under key, as 64 lower-case hex digits.
std::string hmacSha256Hex(std::string_view key, std::string_view message);
// HMAC-SHA1 of message under key, as 40 lower-case hex digits (what OneBot signs its events with).
std::string hmacSha1Hex(std::string_view key, std::string_view message);
// bytes random bytes from the system's generator, as hex; "" when it fails.
std::string randomHex(std::size_t bytes);
// Compares in time that does not depend on where the texts differ.
bool sameSecret(std::string_view a, std::string_view b);

} // namespace Crypto
