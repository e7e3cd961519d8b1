/*
 * Turns one forwarded group message into a deal for the send pool, or drops it. fromRecord drives
 * the other functions in a fixed order: decode, collect pictures, strip pictures and codes, cut
 * off, delete words, then test what is left. Each step takes the text the previous one returned,
 * so moving a step changes what the later ones see. The word lists are split by lines, and both
 * pictures and codes are found by forEachBlock.
 */
#include "sources/MonitoredDeal.h"

#include "pool/PoolEntry.h"
#include "text/TextUtil.h"

#include <vector>

namespace {

constexpr std::string_view kPictureStart = "{img";
constexpr std::string_view kPictureEnd = "img}";
constexpr std::string_view kCodeStart = "[CQ:";
constexpr std::string_view kCodeEnd = "]";

// The lines of a multi-line option; CR LF breaks, a bare LF accepted too.
std::vector<std::string_view> lines(std::string_view text)
{
    // The views point into the caller's text, which must outlive them. A final line break adds no
    // item, but an empty line in between does, so callers skip those themselves: "a\r\n\r\nb\r\n"
    // gives "a", "" and "b".
    std::vector<std::string_view> out;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (line.ends_with('\r')) {
            line.remove_suffix(1);
        }
        out.push_back(line);
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    return out;
}

// A word counts once it is more than spaces.
bool blankWithoutSpaces(std::string_view word)
{
    // An empty word is blank too. The callers rely on this: an empty word is found at position 0,
    // and cutOff would then return nothing of the message.
    std::string rest(word);
    rest = TextUtil::replaceAll(rest, "　", "");
    return rest.find_first_not_of(" \t") == std::string::npos;
}

// Calls piece(start, end) for each block from open to the next close, in order; end is the
// position after close.
template <typename Fn>
void forEachBlock(std::string_view text, std::string_view open, std::string_view close, Fn piece)
{
    // Blocks do not nest: the first open pairs with the next close, even when another open lies
    // between them. An open without a close ends the walk, so withoutBlocks leaves that text in
    // place.
    std::size_t from = 0;
    while (true) {
        const std::size_t start = text.find(open, from);
        if (start == std::string_view::npos) {
            return;
        }
        const std::size_t stop = text.find(close, start + open.size());
        if (stop == std::string_view::npos) {
            return;
        }
        piece(start, stop + close.size());
        from = stop + close.size();
    }
}

std::string withoutBlocks(std::string_view text, std::string_view open, std::string_view close)
{
    std::string out;
    std::size_t kept = 0;
    forEachBlock(text, open, close, [&](std::size_t start, std::size_t end) {
        out.append(text.substr(kept, start - kept));
        kept = end;
    });
    out.append(text.substr(kept));
    return out;
}

} // namespace

std::string MonitoredDeal::decodeEntities(std::string_view content)
{
    std::string text(content);
    text = TextUtil::replaceAll(text, "&amp;", "&");
    text = TextUtil::replaceAll(text, "amp;", "");
    text = TextUtil::replaceAll(text, "&#91;", "[");
    text = TextUtil::replaceAll(text, "&#93;", "]");
    return text;
}

std::string MonitoredDeal::pictures(std::string_view content)
{
    std::string joined;
    forEachBlock(content, kPictureStart, kPictureEnd, [&](std::size_t start, std::size_t end) {
        // The end position lies behind the closing marker, so both marker lengths come off: "{img
        // u img}" has start 0 and end 11, and 11 - 4 - 0 - 4 leaves the 3 characters " u ".
        const std::string_view url = TextUtil::trim(content.substr(
            start + kPictureStart.size(), end - kPictureEnd.size() - start - kPictureStart.size()));
        if (!url.empty()) {
            joined.append(url).append("\r\n");
        }
    });
    return TextUtil::removeBlankLines(joined);
}

std::string MonitoredDeal::withoutPictures(std::string_view content)
{
    return withoutBlocks(content, kPictureStart, kPictureEnd);
}

std::string MonitoredDeal::withoutCodes(std::string_view content)
{
    // A code written with blanks inside its brackets also goes in its tidy form elsewhere.
    std::vector<std::string> tidy;
    forEachBlock(content, kCodeStart, kCodeEnd, [&](std::size_t start, std::size_t end) {
        const std::string_view inner =
            content.substr(start + kCodeStart.size(), end - kCodeEnd.size() - start - kCodeStart.size());
        tidy.push_back(std::string(kCodeStart) + std::string(TextUtil::trim(inner)) + std::string(kCodeEnd));
    });
    std::string text = withoutBlocks(content, kCodeStart, kCodeEnd);
    // Taking blocks out can join the text around them into a new code: "[C[CQ:a]Q:a]" becomes
    // "[CQ:a]", which this pass removes.
    for (const std::string& code : tidy) {
        text = TextUtil::replaceAll(text, code, "");
    }
    return text;
}

std::string MonitoredDeal::cutOff(std::string_view content, std::string_view cutWords)
{
    // The order of the list decides, not the position in the message: with the words "x" and "y",
    // "a y b x c" is cut at "x" and keeps "a y b ".
    for (const std::string_view word : lines(cutWords)) {
        if (blankWithoutSpaces(word)) {
            continue;
        }
        if (const std::size_t at = content.find(word); at != std::string_view::npos) {
            return std::string(content.substr(0, at));
        }
    }
    return std::string(content);
}

std::string MonitoredDeal::withoutWords(std::string_view content, std::string_view deleteWords)
{
    std::string text(content);
    // The words apply one after another to the shrinking text, so an earlier deletion can create a
    // later word: with "ab" then "cd", "cabd" becomes "cd" and then nothing.
    for (const std::string_view word : lines(deleteWords)) {
        if (!blankWithoutSpaces(word)) {
            text = TextUtil::replaceAll(text, word, "");
        }
    }
    return text;
}

bool MonitoredDeal::containsAnyLine(std::string_view content, std::string_view words)
{
    for (const std::string_view word : lines(words)) {
        if (!word.empty() && content.find(word) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

std::optional<MonitoredDeal> MonitoredDeal::fromRecord(const MonitorRecord& record, const Settings& settings)
{
    MonitoredDeal deal;
    // Decoding comes first because the later markers need real brackets: "&#91;CQ:x&#93;" is
    // recognised as a code only once it reads "[CQ:x]".
    std::string content = decodeEntities(record.content);
    // The pictures must be collected before the next line strips them from the text.
    deal.images = pictures(content);
    content = withoutCodes(withoutPictures(content));
    if (!settings.编辑框_删除指定关键词后面的数据.empty()) {
        content = cutOff(content, settings.编辑框_删除指定关键词后面的数据);
    }
    content = TextUtil::removeBlankLines(withoutWords(content, settings.编辑框_删除指定关键词));
    // Tested on the cleaned text, so a forbidden word that was cut off or deleted above no longer
    // drops the message. Clearing the content leads into the refusal below.
    if (containsAnyLine(content, settings.编辑框_监控关键词)) {
        content.clear();
    }
    // A message that held only pictures and codes has no text left here and is dropped, its
    // pictures with it.
    if (content.empty() || record.group.empty() || record.sender.empty()) {
        return std::nullopt;
    }
    // The pictures are already out of the text, so a picture's address does not make the message a
    // linked one.
    const bool linked = content.find("http") != std::string::npos;
    if (!linked && !settings.选择框_无链接也转发) {
        return std::nullopt;
    }
    deal.priority = settings.选择框_优先发送命令 && !settings.编辑框_优先发送命令.empty() &&
                    containsAnyLine(content, settings.编辑框_优先发送命令);
    // The text is moved last, after the link and priority tests have read it.
    deal.text = std::move(content);
    deal.source = "Q群：" + record.group + "，发单号：" + record.sender;
    deal.kind = std::string(linked ? PoolEntry::kLinked : PoolEntry::kUnlinked);
    return deal;
}
