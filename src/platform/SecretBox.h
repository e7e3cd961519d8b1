#pragma once

#include <optional>
#include <string>
#include <string_view>

// Protects secrets at rest (passwords, session values) with a per-user key.
class SecretBox {
public:
    virtual ~SecretBox() = default;
    // The sealed form, printable ASCII; nullopt when no key could be had.
    virtual std::optional<std::string> seal(std::string_view plain) = 0;
    // The plain text; nullopt when sealed was not made with this user's key or is damaged.
    virtual std::optional<std::string> open(std::string_view sealed) = 0;
};
