#pragma once

#include <string>
#include <string_view>

// Prices as the shops write them ("39.9", "10.00"), computed in exact decimal: 39.9 − 10 is 29.9,
// never 29.899999999999999.
namespace DecimalPrice {

// a − b rounded half away from zero to 2 decimals, written without trailing zeros ("29.9", "20",
// "0.01"). Each text is read as optional blanks, a sign, digits, a point and digits; a text that
// does not start with a number counts as 0, digits past the sixth decimal are rounded. Any number
// of integer digits is read whole.
std::string difference(std::string_view a, std::string_view b);

} // namespace DecimalPrice
