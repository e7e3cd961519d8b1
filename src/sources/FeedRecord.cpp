/*
 * Cuts the feed's answer into records by text search and cleans their contents. cutAll isolates
 * the list and each record's span, from which value reads the fields. The content stays raw there;
 * the other functions keep no state and work on whatever content they are given.
 */
#include "sources/FeedRecord.h"

#include "text/TextUtil.h"

#include <cstddef>

namespace {

std::string value(std::string_view record, std::string_view key)
{
    std::string marker = "\"";
    marker.append(key).append("\": \"");
    return TextUtil::between(record, marker, "\",");
}

constexpr std::string_view kPictureStart = "{img";
constexpr std::string_view kPictureEnd = "img}";

} // namespace

std::vector<FeedRecord> FeedRecord::cutAll(std::string_view answer)
{
    const std::size_t bracket = answer.rfind('[');
    const std::string text = TextUtil::replaceAll(
        bracket == std::string_view::npos ? std::string_view{} : answer.substr(bracket + 1), "\\/", "/");
    std::vector<FeedRecord> records;
    std::size_t pos = 0;
    while (true) {
        const std::size_t start = text.find('{', pos);
        if (start == std::string::npos) {
            break;
        }
        const std::size_t end = text.find("time", start);
        if (end == std::string::npos) {
            break;
        }
        const std::string_view record = TextUtil::trim(std::string_view(text).substr(start, end - start));
        records.push_back(
            {value(record, "id"), value(record, "group"), value(record, "number"), value(record, "content")});
        // The next search starts at "time", past this record's content, so a "{img" inside the
        // content does not open a record of its own.
        pos = end;
    }
    return records;
}

std::string FeedRecord::cleanContent(std::string_view content)
{
    // The bracket entities go last, so a doubly escaped "&amp;#91;" first becomes "&#91;" and then
    // "[".
    std::string text = TextUtil::replaceAll(content, "\\n", "\r\n");
    text = TextUtil::replaceAll(text, "&amp;", "&");
    text = TextUtil::replaceAll(text, "amp;", "");
    text = TextUtil::replaceAll(text, "&#91;", "[");
    return TextUtil::replaceAll(text, "&#93;", "]");
}

std::vector<std::string> FeedRecord::pictures(std::string_view content)
{
    return TextUtil::allBetween(content, kPictureStart, kPictureEnd);
}

std::string FeedRecord::withoutPictures(std::string_view content)
{
    std::string out;
    std::size_t pos = 0;
    while (true) {
        // Found as the pictures are: in any letter case.
        const std::size_t start = TextUtil::findIgnoreCase(content, kPictureStart, pos);
        // The search begins behind the opening marker; otherwise "{img}" would count as a complete
        // markup, its letters shared by both markers.
        const std::size_t end =
            start == std::string_view::npos
                ? start
                : TextUtil::findIgnoreCase(content, kPictureEnd, start + kPictureStart.size());
        // Also reached when no opening marker is left. The tail is kept as it is: "a{img u
        // img}b{img c" gives "ab{img c".
        if (end == std::string_view::npos) {
            out += content.substr(pos);
            return out;
        }
        out += content.substr(pos, start - pos);
        pos = end + kPictureEnd.size();
    }
}
