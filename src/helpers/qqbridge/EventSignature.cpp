#include "helpers/qqbridge/EventSignature.h"

#include "text/Crypto.h"

namespace EventSignature {

std::string sign(std::string_view secret, std::string_view body)
{
    return "sha1=" + Crypto::hmacSha1Hex(secret, body);
}

bool verify(std::string_view secret, std::string_view body, std::string_view header)
{
    return Crypto::sameSecret(header, sign(secret, body));
}

} // namespace EventSignature
