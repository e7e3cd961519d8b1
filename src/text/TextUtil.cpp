#include "text/TextUtil.h"

#include "text/RegexMatcher.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <climits>
#include <iconv.h>
#include <random>

namespace TextUtil {
namespace {

std::string replaceQuoteToken(std::string_view marker)
{
    std::string out;
    out.reserve(marker.size());
    std::size_t pos = 0;
    for (std::size_t hit = marker.find(kQuoteToken); hit != std::string_view::npos;
         hit = marker.find(kQuoteToken, pos)) {
        out.append(marker.substr(pos, hit - pos));
        out += '"';
        pos = hit + kQuoteToken.size();
    }
    out.append(marker.substr(pos));
    return out;
}

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::size_t findIn(std::string_view text, std::string_view needle, std::size_t from, bool ignoreCase)
{
    return ignoreCase ? findIgnoreCase(text, needle, from) : text.find(needle, from);
}

std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ') {
        s.remove_prefix(1);
    }
    while (!s.empty() && s.back() == ' ') {
        s.remove_suffix(1);
    }
    return s;
}

constexpr char kHexUpper[] = "0123456789ABCDEF";

void appendPercent(std::string& out, unsigned char byte)
{
    out += '%';
    out += kHexUpper[byte >> 4];
    out += kHexUpper[byte & 0x0F];
}

// Length of the valid UTF-8 sequence at s[0], or 0 when it is not one.
std::size_t utf8SequenceLength(std::string_view s)
{
    const auto b0 = static_cast<unsigned char>(s[0]);
    if (b0 < 0x80) {
        return 1;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        return 0;
    }
    if (s.size() < len) {
        return 0;
    }
    for (std::size_t i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if ((b & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    static constexpr char32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        return 0;
    }
    return len;
}

// One iconv direction, opened once per thread and reset before each use.
class Converter {
public:
    Converter(const char* to, const char* from) : m_cd(iconv_open(to, from)) {}
    ~Converter()
    {
        if (ok()) {
            iconv_close(m_cd);
        }
    }
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;

    bool ok() const { return m_cd != reinterpret_cast<iconv_t>(-1); }

    // Converts input; on an invalid or unconvertible sequence, appends replacement, skips
    // skipLength(rest) bytes and goes on.
    template <typename Skip>
    std::string run(std::string_view input, std::string_view replacement, Skip skipLength)
    {
        std::string out;
        if (!ok() || input.empty()) {
            return out;
        }
        iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        out.reserve(input.size() * 3 / 2 + 16);
        std::array<char, 4096> buf{};
        char* in = const_cast<char*>(input.data());
        std::size_t inLeft = input.size();
        while (inLeft > 0) {
            char* o = buf.data();
            std::size_t oLeft = buf.size();
            const std::size_t rc = iconv(m_cd, &in, &inLeft, &o, &oLeft);
            out.append(buf.data(), buf.size() - oLeft);
            if (rc != static_cast<std::size_t>(-1)) {
                continue;
            }
            if (errno == E2BIG) {
                continue;
            }
            // EILSEQ or EINVAL (a truncated sequence at the end): replace and skip.
            out += replacement;
            const std::size_t skip = std::min(inLeft, std::max<std::size_t>(1, skipLength({in, inLeft})));
            in += skip;
            inLeft -= skip;
            iconv(m_cd, nullptr, nullptr, nullptr, nullptr);
        }
        char* o = buf.data();
        std::size_t oLeft = buf.size();
        iconv(m_cd, nullptr, nullptr, &o, &oLeft);
        out.append(buf.data(), buf.size() - oLeft);
        return out;
    }

private:
    iconv_t m_cd;
};

} // namespace

std::size_t findIgnoreCase(std::string_view text, std::string_view needle, std::size_t from)
{
    if (needle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    if (from >= text.size() || text.size() - from < needle.size()) {
        return std::string_view::npos;
    }
    const auto it = std::search(text.begin() + static_cast<std::ptrdiff_t>(from), text.end(), needle.begin(),
                                needle.end(), [](char a, char b) { return lowerAscii(a) == lowerAscii(b); });
    return it == text.end() ? std::string_view::npos : static_cast<std::size_t>(it - text.begin());
}

std::string toLowerAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(), lowerAscii);
    return out;
}

std::string toUpperAscii(std::string_view text)
{
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; });
    return out;
}

std::string between(std::string_view text, std::string_view start, std::string_view end, bool ignoreCase)
{
    const std::string s = replaceQuoteToken(start);
    const std::string e = replaceQuoteToken(end);
    const std::size_t a = findIn(text, s, 0, ignoreCase);
    if (a == std::string_view::npos) {
        return {};
    }
    const std::size_t from = a + s.size();
    const std::size_t b = findIn(text, e, from, ignoreCase);
    if (b == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(from, b - from));
}

std::string afterLast(std::string_view text, std::string_view marker)
{
    const std::size_t pos = marker.empty() ? std::string_view::npos : text.rfind(marker);
    return pos == std::string_view::npos ? std::string{} : std::string(text.substr(pos + marker.size()));
}

std::string beforeFirst(std::string_view text, std::string_view marker)
{
    const std::size_t pos = marker.empty() ? std::string_view::npos : text.find(marker);
    return pos == std::string_view::npos ? std::string{} : std::string(text.substr(0, pos));
}

std::vector<std::string> allBetween(std::string_view text, std::string_view start, std::string_view end,
                                    std::string_view prefix, std::string_view suffix)
{
    std::vector<std::string> out;
    if (start.empty() || end.empty()) {
        return out;
    }
    std::size_t pos = 0;
    while (true) {
        const std::size_t a = findIgnoreCase(text, start, pos);
        if (a == std::string_view::npos) {
            break;
        }
        const std::size_t from = a + start.size();
        const std::size_t b = findIgnoreCase(text, end, from);
        if (b == std::string_view::npos) {
            break;
        }
        std::string piece(prefix);
        piece += trimSpaces(text.substr(from, b - from));
        piece += suffix;
        if (!piece.empty()) {
            out.push_back(std::move(piece));
        }
        pos = b;
    }
    return out;
}

std::string removeBlankLines(std::string_view text)
{
    if (text.starts_with("\r\n")) {
        text.remove_prefix(2);
    }
    if (text.ends_with("\r\n")) {
        text.remove_suffix(2);
    }
    // From a line feed over white space to the last carriage return before the next text.
    RegexMatcher blankRun;
    if (!blankRun.search("\\n\\s*\\r", text)) {
        return std::string(text);
    }
    return blankRun.replace("");
}

std::string lettersOnly(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); });
    return out;
}

std::string replaceAll(std::string_view text, std::string_view from, std::string_view to)
{
    if (from.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t done = 0;
    for (std::size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, done)) {
        out.append(text.substr(done, at - done)).append(to);
        done = at + from.size();
    }
    return out.append(text.substr(done));
}

std::string_view trim(std::string_view text)
{
    constexpr std::string_view kBlank = " \t\r\n";
    const std::size_t first = text.find_first_not_of(kBlank);
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kBlank) - first + 1);
}

std::string htmlEscape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string digitsOnly(std::string_view text)
{
    std::string out;
    std::copy_if(text.begin(), text.end(), std::back_inserter(out),
                 [](char c) { return c >= '0' && c <= '9'; });
    return out;
}

int hexDigitValue(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::string percentDecode(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hexDigitValue(text[i + 1]) >= 0 &&
            hexDigitValue(text[i + 2]) >= 0) {
            out += static_cast<char>(hexDigitValue(text[i + 1]) * 16 + hexDigitValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string urlEncode(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 3);
    for (const char c : text) {
        const bool plain = c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') ||
                           (c >= 'A' && c <= 'Z');
        if (plain) {
            out += c;
        } else {
            appendPercent(out, static_cast<unsigned char>(c));
        }
    }
    return out;
}

std::string percentEncodeAll(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        appendPercent(out, static_cast<unsigned char>(c));
    }
    return out;
}

std::string utf8ToGbk(std::string_view text)
{
    thread_local Converter conv("GB18030", "UTF-8");
    return conv.run(text, "?", [](std::string_view rest) {
        const std::size_t len = utf8SequenceLength(rest);
        return len == 0 ? std::size_t{1} : len;
    });
}

std::string gbkToUtf8(std::string_view bytes)
{
    thread_local Converter conv("UTF-8", "GB18030");
    return conv.run(bytes, "\xEF\xBF\xBD", [](std::string_view) { return std::size_t{1}; });
}

bool isValidUtf8(std::string_view bytes)
{
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceLength(bytes.substr(i));
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

std::string sanitizeUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8SequenceLength(bytes.substr(i));
        if (len == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::size_t gbkByteCount(std::string_view text)
{
    return utf8ToGbk(text).size();
}

std::size_t gbkCharCount(std::string_view text)
{
    return splitChars(text).size();
}

std::vector<std::string> splitChars(std::string_view text)
{
    std::vector<std::string> out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t len = std::max<std::size_t>(1, utf8SequenceLength(text.substr(i)));
        out.emplace_back(text.substr(i, len));
        i += len;
    }
    return out;
}

std::string base64(std::string_view bytes)
{
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const std::size_t rest = bytes.size() - i;
    if (rest > 0) {
        unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2) {
            v |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        }
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string md5Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int len = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), digest.data(), &len, EVP_md5(), nullptr) != 1) {
        return {};
    }
    static constexpr char kHexLower[] = "0123456789abcdef";
    std::string out;
    out.reserve(len * 2);
    for (unsigned int i = 0; i < len; ++i) {
        out += kHexLower[digest[i] >> 4];
        out += kHexLower[digest[i] & 0x0F];
    }
    return out;
}

std::string nowMillis()
{
    using namespace std::chrono;
    return std::to_string(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

int randomInt(int low, int high)
{
    if (high == 0) {
        high = INT_MAX;
    }
    if (high < low) {
        std::swap(low, high);
    }
    thread_local std::mt19937 engine{std::random_device{}()};
    return std::uniform_int_distribution<int>(low, high)(engine);
}

std::string randomPick(int low, int high)
{
    return std::to_string(randomInt(low, high));
}

} // namespace TextUtil
