#include "sources/DecimalText.h"

#include <algorithm>
#include <cstddef>

namespace DecimalText {

namespace {

// A number as sign and digits: whole digits, then fraction digits.
struct Decimal {
    bool negative = false;
    std::string whole;
    std::string fraction;
};

Decimal parse(std::string_view text)
{
    Decimal d;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        d.negative = text[i] == '-';
        ++i;
    }
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        d.whole += text[i++];
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            d.fraction += text[i++];
        }
    }
    return d;
}

// Both numbers' digits over the same places: width whole digits, then scale fraction digits.
std::string aligned(const Decimal& d, std::size_t width, std::size_t scale)
{
    std::string digits(width - d.whole.size(), '0');
    digits += d.whole;
    digits += d.fraction;
    digits.append(scale - d.fraction.size(), '0');
    return digits;
}

// a + b or a - b (a >= b) over digit strings of equal length; the result keeps that length.
std::string addDigits(const std::string& a, const std::string& b)
{
    std::string out(a.size(), '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        const int sum = (a[i] - '0') + (b[i] - '0') + carry;
        out[i] = static_cast<char>('0' + sum % 10);
        carry = sum / 10;
    }
    return out;
}

std::string subtractDigits(const std::string& a, const std::string& b)
{
    std::string out(a.size(), '0');
    int borrow = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        int diff = (a[i] - '0') - (b[i] - '0') - borrow;
        borrow = diff < 0 ? 1 : 0;
        out[i] = static_cast<char>('0' + diff + borrow * 10);
    }
    return out;
}

// Adds one unit in the last place of digits (which start with a spare '0', so nothing overflows).
void incrementLast(std::string& digits)
{
    for (std::size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return;
        }
    }
}

} // namespace

std::string sumRounded(std::string_view a, std::string_view b, int decimals)
{
    const Decimal x = parse(a);
    const Decimal y = parse(b);
    const std::size_t places = static_cast<std::size_t>(std::max(decimals, 0));
    const std::size_t scale = std::max({x.fraction.size(), y.fraction.size(), places + 1});
    // One spare leading digit takes the carry of the sum and of the rounding.
    const std::size_t width = std::max(x.whole.size(), y.whole.size()) + 1;
    const std::string dx = aligned(x, width, scale);
    const std::string dy = aligned(y, width, scale);

    std::string digits;
    bool negative = false;
    if (x.negative == y.negative) {
        digits = addDigits(dx, dy);
        negative = x.negative;
    } else if (dx >= dy) {
        digits = subtractDigits(dx, dy);
        negative = x.negative;
    } else {
        digits = subtractDigits(dy, dx);
        negative = y.negative;
    }

    // Half away from zero: the first dropped digit decides.
    const std::size_t kept = width + places;
    const bool roundUp = digits[kept] >= '5';
    digits.resize(kept);
    if (roundUp) {
        incrementLast(digits);
    }

    std::string whole = digits.substr(0, width);
    std::string fraction = digits.substr(width);
    whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size() - 1));
    fraction.erase(fraction.find_last_not_of('0') + 1);
    const bool zero = whole == "0" && fraction.empty();
    std::string out = negative && !zero ? "-" : "";
    out += whole;
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    return out;
}

} // namespace DecimalText
