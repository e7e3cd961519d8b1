#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// How the QQ-bot bridge and the monitoring server prove to each other that they belong to the same
// program folder. The program keeps a random key in config/qqbridge.key, readable by its user
// only; the bridge reads the same file. On every connection the server sends a fresh nonce, the
// bridge answers with its own nonce and an HMAC-SHA256 of both under the key, and the server
// answers with an HMAC of its own, so neither side ever sends the key and neither accepts a peer
// that does not know it.
namespace CoolqLink {

inline constexpr std::string_view kKeyFile = "qqbridge.key";
inline constexpr std::size_t kNonceBytes = 32;

// The key of configDir, made (or made anew) when it is missing, malformed or readable by others.
// nullopt when no key could be written.
std::optional<std::string> ensureKey(const std::filesystem::path& configDir);
// The key as the bridge finds it; nullopt when the file is missing or malformed.
std::optional<std::string> readKey(const std::filesystem::path& configDir);

// What the bridge answers to the server's nonce, and what the server answers to that.
std::string bridgeProof(std::string_view key, std::string_view serverNonce, std::string_view bridgeNonce,
                        std::string_view session);
std::string serverProof(std::string_view key, std::string_view serverNonce, std::string_view bridgeNonce,
                        std::string_view session);

// The bridge's Auth payload, taken apart; nullopt when it is not "<session> <nonce> <proof>".
struct Auth {
    std::string session;
    std::string nonce;
    std::string proof;
};
std::string authPayload(const Auth& auth);
std::optional<Auth> parseAuth(std::string_view payload);

} // namespace CoolqLink
