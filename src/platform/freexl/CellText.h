#pragma once

#include <string>

// How a workbook's cell values read as text.
namespace CellText {

// A number as a person reads it in the sheet: a whole number with every digit the file holds
// (an 18-digit order number stays whole), other numbers to 15 significant digits without
// trailing zeros; never an exponent. Not-a-number and infinities give "".
std::string fromNumber(double value);

} // namespace CellText
