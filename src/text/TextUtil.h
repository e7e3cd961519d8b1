#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Marker-based extraction, encodings, hashing, time stamps and random numbers.
//
// Every text inside the program is UTF-8. GBK (written through GB18030, which keeps the
// characters GBK lacks) is only a file and wire format: utf8ToGbk() and gbkToUtf8() are the
// boundary. Nothing here throws; a failure yields an empty text.
namespace TextUtil {

// The token that stands for a double quote inside the markers of between().
inline constexpr std::string_view kQuoteToken = "#引号";

// The text between the first occurrence of start and the first occurrence of end after it;
// "" when either is missing.
std::string between(std::string_view text, std::string_view start, std::string_view end,
                    bool ignoreCase = false);
std::string afterLast(std::string_view text, std::string_view marker);
std::string beforeFirst(std::string_view text, std::string_view marker);
// Every piece between start and end (ignoring case), trimmed of spaces, wrapped in prefix and
// suffix; empty results are skipped. The search resumes at each end marker found.
std::vector<std::string> allBetween(std::string_view text, std::string_view start, std::string_view end,
                                    std::string_view prefix = {}, std::string_view suffix = {});
std::string lettersOnly(std::string_view text);
// Every occurrence of from replaced by to in one left-to-right pass (what a replacement joins
// together is not searched again); an empty from changes nothing.
std::string replaceAll(std::string_view text, std::string_view from, std::string_view to);
// The text without leading and trailing spaces, tabs, CR and LF.
std::string_view trim(std::string_view text);
// The text with &, <, > and " written as HTML entities.
std::string htmlEscape(std::string_view text);
// Drops one leading and one trailing CR LF, then joins every run of blank (empty or white-space)
// lines into a single line break.
std::string removeBlankLines(std::string_view text);
std::string digitsOnly(std::string_view text);

// ASCII-only case-insensitive search; npos when not found.
std::size_t findIgnoreCase(std::string_view text, std::string_view needle, std::size_t from = 0);
std::string toLowerAscii(std::string_view text);
std::string toUpperAscii(std::string_view text);

std::string percentDecode(std::string_view text);
// The value of a hexadecimal digit of either case; -1 for any other character.
int hexDigitValue(char c);
std::string urlEncode(std::string_view text);
std::string percentEncodeAll(std::string_view bytes);

// Code pages. utf8ToGbk: text to GBK bytes; gbkToUtf8: GBK bytes to text. Bytes that cannot be
// converted become U+FFFD (decoding) or "?" (encoding) so the rest of the text survives.
std::string utf8ToGbk(std::string_view text);
std::string gbkToUtf8(std::string_view bytes);
bool isValidUtf8(std::string_view bytes);
// A web body that claims to be UTF-8: invalid sequences are replaced by U+FFFD.
std::string sanitizeUtf8(std::string_view bytes);
// Counting rules that are defined on the GBK form of a text.
std::size_t gbkByteCount(std::string_view text);
std::size_t gbkCharCount(std::string_view text);
// The code points of a UTF-8 text, one UTF-8 piece each.
std::vector<std::string> splitChars(std::string_view text);

std::string base64(std::string_view bytes);
std::string md5Hex(std::string_view bytes);

// Unix time in milliseconds as a 13-digit decimal text.
std::string nowMillis();
// Uniform over [low, high]; a high of 0 stands for the largest 32-bit signed integer.
int randomInt(int low, int high);
std::string randomPick(int low, int high);

} // namespace TextUtil
