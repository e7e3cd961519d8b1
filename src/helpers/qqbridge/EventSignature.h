#pragma once

#include <string>
#include <string_view>

// The X-Signature header of OneBot's HTTP POST: "sha1=" + the lower-case hex HMAC-SHA1 of the
// body, keyed with the shared secret.
namespace EventSignature {

std::string sign(std::string_view secret, std::string_view body);
// Compared in constant time, so the answer's timing tells nothing about the right signature.
bool verify(std::string_view secret, std::string_view body, std::string_view header);

} // namespace EventSignature
