#include "helpers/qqbridge/EventSignature.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace EventSignature {

std::string sign(std::string_view secret, std::string_view body)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    HMAC(EVP_sha1(), secret.data(), static_cast<int>(secret.size()),
         reinterpret_cast<const unsigned char*>(body.data()), body.size(), digest, &size);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string text = "sha1=";
    for (unsigned int i = 0; i < size; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return text;
}

bool verify(std::string_view secret, std::string_view body, std::string_view header)
{
    const std::string expected = sign(secret, body);
    return header.size() == expected.size() &&
           CRYPTO_memcmp(header.data(), expected.data(), expected.size()) == 0;
}

} // namespace EventSignature
