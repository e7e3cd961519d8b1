#pragma once

#include "platform/SecretBox.h"

#include <mutex>
#include <optional>
#include <string>

// Secrets sealed with libsodium's crypto_secretbox (XSalsa20-Poly1305) under a random per-user
// key kept in a file of mode 0600. The key file is made on the first seal; a sealed text is
// the Base64 of nonce, tag and cipher text.
class SodiumSecretBox : public SecretBox {
public:
    explicit SodiumSecretBox(std::string keyPath);

    std::optional<std::string> seal(std::string_view plain) override;
    std::optional<std::string> open(std::string_view sealed) override;

private:
    std::optional<std::string> loadKey();
    std::optional<std::string> createKey();

    std::string m_keyPath;
    bool m_ready;
    std::mutex m_mutex;
    std::optional<std::string> m_key;
};
