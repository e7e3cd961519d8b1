#include "settings/SecretCodec.h"

SecretCodec::SecretCodec(SecretBox& box) : m_box(box) {}

bool SecretCodec::isSealed(std::string_view stored)
{
    return stored.starts_with(kPrefix);
}

std::optional<std::string> SecretCodec::open(std::string_view stored)
{
    if (!isSealed(stored)) {
        return std::string(stored);
    }
    return m_box.open(stored.substr(kPrefix.size()));
}

std::optional<std::string> SecretCodec::seal(std::string_view plain, std::string_view previous)
{
    if (plain.empty()) {
        return std::string{};
    }
    if (isSealed(previous)) {
        if (const auto opened = open(previous); opened && *opened == plain) {
            return std::string(previous);
        }
    }
    const auto sealed = m_box.seal(plain);
    if (!sealed) {
        return std::nullopt;
    }
    return std::string(kPrefix) + *sealed;
}
