#pragma once

#include <string>
#include <string_view>

// Prices as the deal service writes them ("9.9", "10", "19.90"), added digit by digit in decimal,
// so that 0.1 + 0.2 shows as 0.3 and never as a binary rounding artefact.
namespace DecimalText {

// The number value of a and b added, rounded half away from zero to decimals places and written
// as a plain decimal without trailing zeros ("19.9", "20"). A text reads as its leading number
// (blanks, a sign, digits, a point, digits); a text without one counts as 0.
std::string sumRounded(std::string_view a, std::string_view b, int decimals = 2);

} // namespace DecimalText
