#include "tools/Money.h"

#include "text/TextUtil.h"

#include <cstdlib>
#include <limits>

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// No order comes near this; it keeps the sums of any report far from overflowing.
constexpr std::int64_t kMaxCents = std::int64_t{1} << 50;

} // namespace

std::optional<std::int64_t> Money::parseCents(std::string_view text)
{
    text = TextUtil::trim(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    if (whole.empty() && fraction.empty()) {
        return std::nullopt;
    }
    std::int64_t cents = 0;
    for (const char c : whole) {
        if (!isDigit(c) || cents > kMaxCents) {
            return std::nullopt;
        }
        cents = cents * 10 + (c - '0');
    }
    int rest = 0; // the first three decimals, as thousandths
    for (std::size_t i = 0; i < fraction.size(); ++i) {
        if (!isDigit(fraction[i])) {
            return std::nullopt;
        }
        if (i < 3) {
            rest = rest * 10 + (fraction[i] - '0');
        }
    }
    for (std::size_t i = fraction.size(); i < 3; ++i) {
        rest *= 10;
    }
    cents = cents * 100 + rest / 10 + (rest % 10 >= 5 ? 1 : 0);
    if (cents > kMaxCents) {
        return std::nullopt;
    }
    return negative ? -cents : cents;
}

std::string Money::format(std::int64_t cents)
{
    const bool negative = cents < 0;
    const std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::uint64_t hundredths = magnitude % 100;
    return std::string(negative ? "-" : "") + std::to_string(magnitude / 100) + "." +
           (hundredths < 10 ? "0" : "") + std::to_string(hundredths);
}
