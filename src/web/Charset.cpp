/*
 * Finds the charset a web answer names and converts its bytes to UTF-8. decodeBody joins the
 * steps: the name in the page comes first, the header's name is used if the page has none, and
 * decode picks the conversion. The functions share no state, and an empty name means that none was
 * found.
 */
#include "web/Charset.h"

#include "text/TextUtil.h"

#include <array>

namespace Charset {
namespace {

bool isWord(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isNameChar(char c)
{
    return isWord(c) || c == '-';
}

// Copies the run of name characters at pos, which is empty if none stands there. pos may equal the
// text's size but not exceed it, or substr throws.
std::string nameAt(std::string_view text, std::size_t pos)
{
    std::size_t end = pos;
    while (end < text.size() && isNameChar(text[end])) {
        ++end;
    }
    return std::string(text.substr(pos, end - pos));
}

// Where the name after "charset=" starts, or npos when no name follows.
std::size_t nameStart(std::string_view head, std::size_t pos)
{
    // The optional character is skipped only if a name character follows it. For "utf-8" in quotes
    // the name starts after the quote; for a quote followed by a space there is no name.
    if (pos + 1 < head.size() && !isWord(head[pos]) && isNameChar(head[pos + 1])) {
        return pos + 1;
    }
    return pos < head.size() && isNameChar(head[pos]) ? pos : std::string_view::npos;
}

// Stored in lower case because isOneOf compares exactly; decode lowers the name it looks up.
constexpr std::array<std::string_view, 6> kGbkNames{"gbk",   "gb2312", "gb18030",
                                                    "x-gbk", "cp936",  "gb_2312-80"};
constexpr std::array<std::string_view, 2> kUtf8Names{"utf-8", "utf8"};

template <typename Names> bool isOneOf(std::string_view lowerName, const Names& names)
{
    for (const std::string_view name : names) {
        if (name == lowerName) {
            return true;
        }
    }
    return false;
}

} // namespace

std::string fromMeta(std::string_view body)
{
    static constexpr std::string_view kMeta = "<meta";
    static constexpr std::string_view kCharset = "charset=";
    const std::string_view head = body.substr(0, kMetaWindow);
    for (auto meta = TextUtil::findIgnoreCase(head, kMeta); meta != std::string_view::npos;
         meta = TextUtil::findIgnoreCase(head, kMeta, meta + 1)) {
        // At least one character, none a line break, between the tag and "charset=".
        const std::string_view line = head.substr(0, head.find('\n', meta));
        for (auto at = TextUtil::findIgnoreCase(line, kCharset, meta + kMeta.size() + 1);
             at != std::string_view::npos; at = TextUtil::findIgnoreCase(line, kCharset, at + 1)) {
            // line begins where head begins, so offsets found in one hold in the other. Reading
            // from head lets the one skipped character be a line break.
            const std::size_t start = nameStart(head, at + kCharset.size());
            if (start != std::string_view::npos) {
                return nameAt(head, start);
            }
        }
    }
    return {};
}

std::string fromContentType(std::string_view contentType)
{
    static constexpr std::string_view kCharset = "charset=";
    const auto at = TextUtil::findIgnoreCase(contentType, kCharset);
    if (at == std::string_view::npos) {
        return {};
    }
    std::size_t start = at + kCharset.size();
    // Only one quote is skipped, and no spaces: a space right after the equals sign gives an empty
    // name.
    if (start < contentType.size() && (contentType[start] == '"' || contentType[start] == '\'')) {
        ++start;
    }
    return nameAt(contentType, start);
}

std::string decode(std::string_view bytes, std::string_view charset)
{
    const std::string name = TextUtil::toLowerAscii(charset);
    if (isOneOf(name, kGbkNames)) {
        return TextUtil::gbkToUtf8(bytes);
    }
    if (isOneOf(name, kUtf8Names)) {
        return TextUtil::sanitizeUtf8(bytes);
    }
    return TextUtil::isValidUtf8(bytes) ? std::string(bytes) : TextUtil::gbkToUtf8(bytes);
}

std::string decodeBody(std::string_view bytes, std::string_view contentType)
{
    // An unrecognised name in the page still keeps the header from being consulted; decode then
    // judges by the content.
    std::string charset = fromMeta(bytes);
    if (charset.empty()) {
        charset = fromContentType(contentType);
    }
    return decode(bytes, charset);
}

} // namespace Charset
