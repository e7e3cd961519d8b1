/*
 * Subtracts two prices given as text without using floating point. read() turns each text into a
 * sign and a digit string in millionths; difference() flips the sign of the second and is left
 * with adding or subtracting two magnitudes, then rounds to cents and writes the text. The helpers
 * share no state, but they count on magnitudes without leading zeros, which withoutLeadingZeros()
 * restores after each step.
 */
#include "tools/DecimalPrice.h"

#include <algorithm>
#include <cstddef>

namespace {

// Amounts are held as decimal digit texts in millionths, so a price of any length is read whole.
constexpr std::size_t kDecimals = 6;

struct Amount {
    bool negative = false;
    std::string digits = "0"; // magnitude in millionths, no leading zeros
};

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// An empty or all-zero text gives "0", so a magnitude is never empty.
std::string withoutLeadingZeros(std::string digits)
{
    const std::size_t first = digits.find_first_not_of('0');
    return first == std::string::npos ? "0" : digits.substr(first);
}

// Length decides first, which is right only without leading zeros; text order alone would put
// "999" above "1000".
int compareMagnitudes(const std::string& a, const std::string& b)
{
    if (a.size() != b.size()) {
        return a.size() < b.size() ? -1 : 1;
    }
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string addMagnitudes(const std::string& a, const std::string& b)
{
    std::string sum;
    int carry = 0;
    // A carry left after the longer number keeps the loop going: 999 + 1 gains a fourth digit.
    for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
        int d = carry;
        d += i < a.size() ? a[a.size() - 1 - i] - '0' : 0;
        d += i < b.size() ? b[b.size() - 1 - i] - '0' : 0;
        sum += static_cast<char>('0' + d % 10);
        carry = d / 10;
    }
    std::reverse(sum.begin(), sum.end());
    return withoutLeadingZeros(std::move(sum));
}

// a − b for a ≥ b.
std::string subtractMagnitudes(const std::string& a, const std::string& b)
{
    std::string rest;
    int borrow = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
        borrow = d < 0 ? 1 : 0;
        // d lies between -10 and 9, so adding 10 first keeps the digit non-negative: in 1000 − 1
        // the last place gives -1, written as 9 with a borrow.
        rest += static_cast<char>('0' + (d + 10) % 10);
    }
    std::reverse(rest.begin(), rest.end());
    return withoutLeadingZeros(std::move(rest));
}

Amount read(std::string_view text)
{
    Amount amount;
    std::size_t at = text.find_first_not_of(" \t");
    if (at == std::string_view::npos) {
        return amount;
    }
    if (text[at] == '+' || text[at] == '-') {
        amount.negative = text[at] == '-';
        ++at;
    }
    std::string digits;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        digits += text[at];
    }
    std::string fraction;
    bool roundUp = false;
    if (at < text.size() && text[at] == '.') {
        for (++at; at < text.size() && isDigit(text[at]); ++at) {
            if (fraction.size() < kDecimals) {
                fraction += text[at];
            } else {
                // The seventh decimal rounds; the ones after it no longer matter.
                roundUp = text[at] >= '5';
                break;
            }
        }
    }
    // Padding to six places puts every amount on one scale: "39.9" becomes 39900000. A text
    // without digits leaves only zeros and reads as 0.
    fraction.resize(kDecimals, '0');
    amount.digits = withoutLeadingZeros(digits + fraction);
    if (roundUp) {
        // The carry may reach the whole part: 0.9999995 becomes 1000000.
        amount.digits = addMagnitudes(amount.digits, "1");
    }
    if (amount.digits == "0") {
        amount.negative = false;
    }
    return amount;
}

} // namespace

namespace DecimalPrice {

std::string difference(std::string_view a, std::string_view b)
{
    const Amount left = read(a);
    Amount right = read(b);
    // a − b is worked out as a + (−b); a zero stays without a sign.
    right.negative = !right.negative && right.digits != "0";
    Amount result;
    if (left.negative == right.negative) {
        result = {left.negative, addMagnitudes(left.digits, right.digits)};
    } else if (compareMagnitudes(left.digits, right.digits) >= 0) {
        result = {left.negative, subtractMagnitudes(left.digits, right.digits)};
    } else {
        result = {right.negative, subtractMagnitudes(right.digits, left.digits)};
    }
    // Half a cent is 5 000 millionths; rounding away from zero works on the magnitude.
    const std::string rounded = addMagnitudes(result.digits, "5000");
    // The last four digits are less than a cent: 29900000 + 5000 is cut to 2990. Four digits or
    // fewer hold no whole cent.
    const std::string cents = rounded.size() > 4 ? rounded.substr(0, rounded.size() - 4) : "0";
    // Three digits leave at least one before the point: "1" becomes "001" and is written 0.01.
    const std::string padded = cents.size() < 3 ? std::string(3 - cents.size(), '0') + cents : cents;
    std::string text = withoutLeadingZeros(padded.substr(0, padded.size() - 2));
    const std::string rest = padded.substr(padded.size() - 2);
    if (rest != "00") {
        text += '.';
        text += rest[0];
        if (rest[1] != '0') {
            text += rest[1];
        }
    }
    // A result such as −0.004 rounds to no cents and must not appear as "-0".
    const bool zero = withoutLeadingZeros(cents) == "0";
    return result.negative && !zero ? "-" + text : text;
}

} // namespace DecimalPrice
