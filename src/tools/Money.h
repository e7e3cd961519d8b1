#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Amounts of money in whole cents, so that sums of many orders stay exact.
namespace Money {

// A decimal amount as the report writes it ("19.99", "0.1", "-3", " 12.5 "), rounded half away
// from zero to the cent; nullopt for anything else (empty, "--", "1e3").
std::optional<std::int64_t> parseCents(std::string_view text);
// Two decimals: 1999 → "19.99", -5 → "-0.05".
std::string format(std::int64_t cents);

} // namespace Money
