#include "platform/freexl/CellText.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace {

// Significant digits a spreadsheet shows of a number that is not whole.
constexpr int kShownDigits = 15;

// value in fixed notation from its digits rounded to kShownDigits, e.g. 1.99900000000000e+01.
std::string roundedFixed(double value)
{
    std::array<char, 64> buffer{};
    const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                         std::chars_format::scientific, kShownDigits - 1);
    if (ec != std::errc()) {
        return {};
    }
    const std::string scientific(buffer.data(), end);
    const std::size_t e = scientific.find('e');
    const bool negative = scientific.front() == '-';
    std::string digits;
    for (std::size_t i = negative ? 1 : 0; i < e; ++i) {
        if (scientific[i] != '.') {
            digits += scientific[i];
        }
    }
    const int exponent = std::atoi(scientific.c_str() + e + 1);
    // The decimal point sits after digit number (exponent + 1).
    const int pointAt = exponent + 1;
    std::string out;
    if (pointAt <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-pointAt), '0') + digits;
    } else if (static_cast<std::size_t>(pointAt) >= digits.size()) {
        out = digits + std::string(static_cast<std::size_t>(pointAt) - digits.size(), '0');
    } else {
        out = digits.substr(0, static_cast<std::size_t>(pointAt)) + "." +
              digits.substr(static_cast<std::size_t>(pointAt));
    }
    if (out.find('.') != std::string::npos) {
        while (out.back() == '0') {
            out.pop_back();
        }
        if (out.back() == '.') {
            out.pop_back();
        }
    }
    if (out == "0") {
        return out;
    }
    return negative ? "-" + out : out;
}

} // namespace

std::string CellText::fromNumber(double value)
{
    if (!std::isfinite(value)) {
        return {};
    }
    if (value == 0) {
        return "0"; // also -0
    }
    if (std::trunc(value) != value) {
        return roundedFixed(value);
    }
    // A whole number: every digit of the value the file holds, exactly.
    std::array<char, 400> buffer{};
    const auto [end, ec] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, 0);
    return ec == std::errc() ? std::string(buffer.data(), end) : std::string();
}
