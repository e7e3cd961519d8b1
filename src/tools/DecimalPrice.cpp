#include "tools/DecimalPrice.h"

#include <algorithm>
#include <cstdint>

namespace {

// Amounts are held in millionths: twelve integer digits fit, as every price does.
constexpr int kDecimals = 6;
constexpr std::int64_t kScale = 1'000'000;
constexpr int kMaxIntegerDigits = 12;

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::int64_t read(std::string_view text)
{
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) {
        return 0;
    }
    bool negative = false;
    if (text[at] == '+' || text[at] == '-') {
        negative = text[at] == '-';
        ++at;
    }
    std::int64_t whole = 0;
    int digits = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        if (++digits <= kMaxIntegerDigits) {
            whole = whole * 10 + (text[at] - '0');
        }
    }
    std::int64_t fraction = 0;
    int decimals = 0;
    bool roundUp = false;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && isDigit(text[at]); ++at) {
            if (decimals < kDecimals) {
                fraction = fraction * 10 + (text[at] - '0');
                ++decimals;
            } else if (decimals++ == kDecimals) {
                roundUp = text[at] >= '5';
            }
        }
    }
    for (int d = std::min(decimals, kDecimals); d < kDecimals; ++d) {
        fraction *= 10;
    }
    const std::int64_t value = whole * kScale + fraction + (roundUp ? 1 : 0);
    return negative ? -value : value;
}

} // namespace

namespace DecimalPrice {

std::string difference(std::string_view a, std::string_view b)
{
    const std::int64_t millionths = read(a) - read(b);
    constexpr std::int64_t kPerCent = kScale / 100;
    const bool negative = millionths < 0;
    const std::int64_t magnitude = negative ? -millionths : millionths;
    const std::int64_t cents = (magnitude + kPerCent / 2) / kPerCent;
    std::string text = std::to_string(cents / 100);
    const std::int64_t rest = cents % 100;
    if (rest != 0) {
        text += '.';
        text += static_cast<char>('0' + rest / 10);
        if (rest % 10 != 0) {
            text += static_cast<char>('0' + rest % 10);
        }
    }
    return negative && cents != 0 ? "-" + text : text;
}

} // namespace DecimalPrice
