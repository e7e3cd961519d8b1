#include "sources/CoolqLink.h"

#include "settings/FileUtil.h"
#include "text/Crypto.h"

#include <algorithm>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kKeyHexDigits = 64;
constexpr std::size_t kMaxTokenDigits = 128;

bool hexToken(std::string_view text, std::size_t minDigits)
{
    return text.size() >= minDigits && text.size() <= kMaxTokenDigits &&
           std::all_of(text.begin(), text.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string trimmed(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
        text.pop_back();
    }
    return text;
}

std::string proof(std::string_view role, std::string_view key, std::string_view serverNonce,
                  std::string_view bridgeNonce, std::string_view session)
{
    std::string message = "xuediao-qqbridge ";
    message.append(role).append("\n").append(serverNonce).append("\n").append(bridgeNonce).append("\n");
    message.append(session);
    return Crypto::hmacSha256Hex(key, message);
}

} // namespace

namespace CoolqLink {

std::optional<std::string> readKey(const fs::path& configDir)
{
    std::optional<std::string> text = FileUtil::readFile(configDir / kKeyFile);
    if (!text) {
        return std::nullopt;
    }
    std::string key = trimmed(std::move(*text));
    if (key.size() != kKeyHexDigits || !hexToken(key, kKeyHexDigits)) {
        return std::nullopt;
    }
    return key;
}

std::optional<std::string> ensureKey(const fs::path& configDir)
{
    const fs::path file = configDir / kKeyFile;
    std::error_code ec;
    const fs::perms perms = fs::status(file, ec).permissions();
    const bool private_ = !ec && (perms & (fs::perms::group_all | fs::perms::others_all)) == fs::perms::none;
    if (std::optional<std::string> key = readKey(configDir); key && private_) {
        return key;
    }
    const std::string key = Crypto::randomHex(kKeyHexDigits / 2);
    if (key.empty() || !FileUtil::writeSecretFileAtomic(file, key + "\n")) {
        return std::nullopt;
    }
    return key;
}

std::string bridgeProof(std::string_view key, std::string_view serverNonce, std::string_view bridgeNonce,
                        std::string_view session)
{
    return proof("bridge", key, serverNonce, bridgeNonce, session);
}

std::string serverProof(std::string_view key, std::string_view serverNonce, std::string_view bridgeNonce,
                        std::string_view session)
{
    return proof("server", key, serverNonce, bridgeNonce, session);
}

std::string authPayload(const Auth& auth)
{
    return auth.session + " " + auth.nonce + " " + auth.proof;
}

std::optional<Auth> parseAuth(std::string_view payload)
{
    const std::size_t first = payload.find(' ');
    const std::size_t second = first == std::string_view::npos ? first : payload.find(' ', first + 1);
    if (second == std::string_view::npos) {
        return std::nullopt;
    }
    Auth auth{std::string(payload.substr(0, first)),
              std::string(payload.substr(first + 1, second - first - 1)),
              std::string(payload.substr(second + 1))};
    // The bridge's nonce must be as strong as the server's, or a replayed answer could pass.
    if (!hexToken(auth.session, 16) || !hexToken(auth.nonce, kNonceBytes * 2) || !hexToken(auth.proof, 64)) {
        return std::nullopt;
    }
    return auth;
}

} // namespace CoolqLink
