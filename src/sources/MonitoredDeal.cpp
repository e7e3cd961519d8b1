#include "sources/MonitoredDeal.h"

#include "pool/PoolEntry.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kPictureStart = "{img";
constexpr std::string_view kPictureEnd = "img}";
constexpr std::string_view kCodeStart = "[CQ:";
constexpr std::string_view kCodeEnd = "]";
constexpr std::string_view kInertBrace = "｛";

bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
}

// "[CQ:type]" or "[CQ:type,key=value,…]" as a bot writes it: a name of letters, digits and "_",
// each parameter a name, "=" and a value without brackets or commas.
bool isCode(std::string_view block)
{
    std::string_view inner =
        block.substr(kCodeStart.size(), block.size() - kCodeStart.size() - kCodeEnd.size());
    const auto name = [](std::string_view text) {
        return !text.empty() && std::all_of(text.begin(), text.end(), isNameChar);
    };
    const std::size_t comma = inner.find(',');
    if (!name(inner.substr(0, comma))) {
        return false;
    }
    inner = comma == std::string_view::npos ? std::string_view{} : inner.substr(comma + 1);
    while (!inner.empty()) {
        const std::size_t end = inner.find(',');
        const std::string_view pair = inner.substr(0, end);
        const std::size_t equals = pair.find('=');
        if (equals == std::string_view::npos || !name(pair.substr(0, equals)) ||
            pair.find('[') != std::string_view::npos) {
            return false;
        }
        inner = end == std::string_view::npos ? std::string_view{} : inner.substr(end + 1);
    }
    return true;
}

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
    // One pass, so an entity the member typed ("&amp;#91;") comes out as typed ("&#91;").
    static constexpr std::array<std::pair<std::string_view, char>, 4> kEntities = {{
        {"&amp;", '&'},
        {"&#91;", '['},
        {"&#93;", ']'},
        {"&#123;", '{'},
    }};
    std::string text;
    text.reserve(content.size());
    for (std::size_t at = 0; at < content.size();) {
        const auto entity = std::find_if(kEntities.begin(), kEntities.end(), [&](const auto& e) {
            return content.substr(at).starts_with(e.first);
        });
        if (content[at] == '&' && entity != kEntities.end()) {
            text += entity->second;
            at += entity->first.size();
        } else {
            text += content[at++];
        }
    }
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
    std::string text;
    std::size_t kept = 0;
    forEachBlock(content, kCodeStart, kCodeEnd, [&](std::size_t start, std::size_t end) {
        if (isCode(content.substr(start, end - start))) {
            text.append(content.substr(kept, start - kept));
            kept = end;
        }
    });
    text.append(content.substr(kept));
    return text;
}

std::string MonitoredDeal::inertPictureMarkup(std::string_view text)
{
    // The markup is found ignoring case; a full-width brace reads the same and marks nothing.
    const std::string lower = TextUtil::toLowerAscii(text);
    std::string out;
    std::size_t kept = 0;
    for (std::size_t at = lower.find(kPictureStart); at != std::string::npos;
         at = lower.find(kPictureStart, at + 1)) {
        out.append(text.substr(kept, at - kept)).append(kInertBrace);
        kept = at + 1;
    }
    out.append(text.substr(kept));
    return out;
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
    // Pictures and codes are the bridge's own markup; the member's text comes escaped, so they
    // are taken out before the text is decoded, and what the member typed stays text.
    deal.images = pictures(record.content);
    std::string content = decodeEntities(withoutCodes(withoutPictures(record.content)));
    if (!settings.编辑框_删除指定关键词后面的数据.empty()) {
        content = cutOff(content, settings.编辑框_删除指定关键词后面的数据);
    }
    content = TextUtil::removeBlankLines(withoutWords(content, settings.编辑框_删除指定关键词));
    content = inertPictureMarkup(content);
    if (containsAnyLine(content, settings.编辑框_监控关键词)) {
        content.clear();
    }
    if (content.empty() || record.group.empty() || record.sender.empty()) {
        return std::nullopt;
    }
    const bool linked = content.find("http") != std::string::npos;
    if (!linked && !settings.选择框_无链接也转发) {
        return std::nullopt;
    }
    deal.priority = settings.选择框_优先发送命令 && !settings.编辑框_优先发送命令.empty() &&
                    containsAnyLine(content, settings.编辑框_优先发送命令);
    deal.text = std::move(content);
    deal.source = "Q群：" + record.group + "，发单号：" + record.sender;
    deal.kind = std::string(linked ? PoolEntry::kLinked : PoolEntry::kUnlinked);
    return deal;
}
