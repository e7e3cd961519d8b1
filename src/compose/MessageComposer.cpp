#include "compose/MessageComposer.h"

#include "compose/EmojiLists.h"
#include "compose/ImageMarkup.h"
#include "compose/MessageTemplates.h"
#include "text/TextUtil.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kLineBreak = "\r\n";
constexpr std::string_view kYen = "￥";
constexpr std::string_view kBookMark = "《";
constexpr std::string_view kCopyHint = "复制这条";
constexpr std::string_view kBottomSeparator = "【分割】";

std::vector<std::string_view> splitAt(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> out;
    std::size_t pos = 0;
    for (auto hit = text.find(separator); hit != std::string_view::npos; hit = text.find(separator, pos)) {
        out.push_back(text.substr(pos, hit - pos));
        pos = hit + separator.size();
    }
    out.push_back(text.substr(pos));
    return out;
}

std::vector<std::string_view> splitLines(std::string_view text)
{
    return splitAt(text, kLineBreak);
}

bool isBlank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// Deletes the first line holding needle together with one of its line breaks; false when no
// line holds it.
bool removeFirstLineWith(std::string& text, std::string_view needle, bool ignoreCase = false)
{
    const auto hit = ignoreCase ? TextUtil::findIgnoreCase(text, needle) : text.find(needle);
    if (hit == std::string::npos) {
        return false;
    }
    const auto previousBreak = text.rfind(kLineBreak, hit);
    const auto start = previousBreak == std::string::npos ? 0 : previousBreak + kLineBreak.size();
    const auto end = text.find(kLineBreak, hit);
    if (end != std::string::npos) {
        text.erase(start, end + kLineBreak.size() - start);
    } else if (start > 0) {
        text.erase(start - kLineBreak.size());
    } else {
        text.clear();
    }
    return true;
}

void removeLinesWith(std::string& text, std::string_view needle)
{
    while (removeFirstLineWith(text, needle)) {
    }
}

bool holdsCouponCount(std::string_view line)
{
    return line.find("券") != std::string_view::npos &&
           line.find_first_of("123456789") != std::string_view::npos;
}

// A leading decimal number, as a price field is read; anything else counts as 0.
double readNumber(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return 0;
    }
    text.remove_prefix(first);
    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !(text.front() == '.' || (text.front() >= '0' && text.front() <= '9'))) {
        return 0;
    }
    double value = 0;
    const auto result =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (result.ec != std::errc{}) {
        return 0;
    }
    return negative ? -value : value;
}

struct Segment {
    std::string text;
    bool filled = false;
};

// Replaces placeholder in the template's own text only, never inside a value already filled in.
std::vector<Segment> fill(std::vector<Segment> segments, std::string_view placeholder, std::string_view value)
{
    std::vector<Segment> out;
    for (auto& segment : segments) {
        if (segment.filled) {
            out.push_back(std::move(segment));
            continue;
        }
        std::size_t pos = 0;
        const std::string_view text = segment.text;
        for (auto hit = text.find(placeholder); hit != std::string_view::npos;
             hit = text.find(placeholder, pos)) {
            out.push_back({std::string(text.substr(pos, hit - pos)), false});
            out.push_back({std::string(value), true});
            pos = hit + placeholder.size();
        }
        out.push_back({std::string(text.substr(pos)), false});
    }
    return out;
}

} // namespace

MessageComposer::MessageComposer(Clipboard& clipboard, const Clock& clock, Random& random)
    : m_clipboard(clipboard), m_clock(clock), m_random(random)
{
}

std::string MessageComposer::renderTemplate(std::string_view templateText, bool withCoupon,
                                            const TemplateValues& values) const
{
    using namespace MessageTemplates;
    const std::string title = templateTitle(values);
    const std::string time = timeText(m_clock.localNow());
    std::vector<std::pair<std::string_view, std::string>> order;
    if (withCoupon) {
        order = {
            {kTitle, title},
            {kListPrice, values.currentPrice},
            {kPriceAfterCoupon, priceAfterCoupon(values.currentPrice, values.couponAmount)},
            {kToken, values.taobaoToken},
            {kLink, values.purchaseLink},
            {kCouponAmount, values.couponAmount},
            {kRecommendation, values.recommendation},
            {kTime, time},
        };
    } else {
        order = {
            {kTitle, title},
            {kListPrice, values.listPrice},
            {kDiscountPrice, values.currentPrice},
            {kToken, values.taobaoToken},
            {kLink, values.purchaseLink},
            {kRecommendation, values.recommendation},
            {kTime, time},
        };
    }
    std::vector<Segment> segments{{std::string(templateText), false}};
    for (const auto& [placeholder, value] : order) {
        segments = fill(std::move(segments), placeholder, value);
    }
    std::string out;
    for (const auto& segment : segments) {
        out += segment.text;
    }
    return out;
}

std::string MessageComposer::templateTitle(const TemplateValues& values)
{
    if (!values.titleLine.empty()) {
        return values.titleLine;
    }
    return values.cutTitle ? cutTitle(values.itemTitle, values.keepTitle) : values.itemTitle;
}

std::string MessageComposer::composePlain(std::string_view dealTextWithoutLinks, bool withCoupon,
                                          std::string_view link, std::string_view token) const
{
    std::string out = stripTokenLines(dealTextWithoutLinks);
    out += withCoupon ? "\r\n领券下单：" : "\r\n抢购地址：";
    out += link;
    out += "\r\n复制这条信息";
    out += token;
    out += withCoupon ? ",打开[手/机/Tao/Bao]即可领券并下单。" : ",打开[手/机/Tao/Bao]即可下单。";
    return out;
}

std::string MessageComposer::recommendationText(std::string_view dealText)
{
    std::string text = dropBlankLines(dealText);
    const auto firstBreak = text.find(kLineBreak);
    text.erase(0, firstBreak == std::string::npos ? text.size() : firstBreak + kLineBreak.size());
    text = ImageMarkup::strip(text);
    while (text.find("http") != std::string::npos) {
        removeFirstLineWith(text, "http", true);
    }
    const auto views = splitLines(text);
    const std::vector<std::string> lines(views.begin(), views.end());
    for (const auto& line : lines) {
        if (holdsCouponCount(line)) {
            text = TextUtil::replaceAll(text, line, "");
        }
    }
    std::string_view best;
    std::size_t bestBytes = 0;
    for (const auto line : splitLines(text)) {
        if (isBlank(line)) {
            continue;
        }
        const auto bytes = TextUtil::gbkByteCount(line);
        if (best.empty() || bytes > bestBytes) {
            best = line;
            bestBytes = bytes;
        }
    }
    return std::string(best);
}

std::string MessageComposer::cutTitle(std::string_view title, int n)
{
    // Every non-ASCII code point is one character of the GBK form (GB18030 keeps the ones GBK
    // lacks), so walking code points cuts on the same boundaries as walking its bytes.
    std::string out;
    int kept = 0;
    for (const auto& piece : TextUtil::splitChars(title)) {
        if (kept >= n) {
            break;
        }
        const auto byte = static_cast<unsigned char>(piece.front());
        const bool character = piece.size() > 1 || (byte >= 32 && byte <= 126);
        if (character) {
            out += piece;
            ++kept;
        }
    }
    return out;
}

std::string MessageComposer::stripTokenLines(std::string_view text)
{
    std::string out(text);
    removeLinesWith(out, kYen);
    removeLinesWith(out, kBookMark);
    removeFirstLineWith(out, kCopyHint);
    return TextUtil::removeBlankLines(out);
}

std::string MessageComposer::addLineEmoji(std::string_view text, std::span<const std::string_view> emoji,
                                          bool skipImageLines) const
{
    std::string out;
    bool first = true;
    for (const auto line : splitLines(text)) {
        if (!first) {
            out += kLineBreak;
        }
        first = false;
        if (!(skipImageLines && ImageMarkup::containsMarker(line))) {
            out += pick(emoji);
        }
        out += line;
    }
    return TextUtil::removeBlankLines(out);
}

std::string MessageComposer::frameToken(std::string_view text) const
{
    const auto withoutMarks = [](std::string_view s) {
        return TextUtil::replaceAll(TextUtil::replaceAll(s, kYen, ""), kBookMark, "");
    };
    std::string code = TextUtil::between(text, kYen, kYen);
    if (code.empty()) {
        code = TextUtil::between(text, kBookMark, kBookMark);
    }
    code = withoutMarks(code);
    if (code.empty()) {
        return std::string(text);
    }
    const std::string cleaned = withoutMarks(text);
    // Only the first occurrence is framed; whatever follows it, a second occurrence included,
    // stays as written.
    const auto first = cleaned.find(code);
    std::string framed = cleaned.substr(0, first);
    framed += pick(EmojiLists::kToken);
    framed += code;
    framed += pick(EmojiLists::kToken);
    framed += cleaned.substr(first + code.size());
    return framed;
}

bool MessageComposer::emojiToken(std::string_view text) const
{
    std::string framed = frameToken(text);
    if (framed == text) {
        return copyPlainText(text);
    }
    return m_clipboard.setUnicodeText(framed);
}

std::string MessageComposer::bottomText(std::string_view bottomOption) const
{
    if (isBlank(bottomOption)) {
        return {};
    }
    std::string_view chosen = bottomOption;
    if (bottomOption.find(kBottomSeparator) != std::string_view::npos) {
        const auto pieces = splitAt(bottomOption, kBottomSeparator);
        const int count = static_cast<int>(pieces.size());
        chosen = pieces[static_cast<std::size_t>(m_random.between(1, count) - 1)];
        if (isBlank(chosen)) {
            return {};
        }
    }
    return TextUtil::removeBlankLines(chosen);
}

std::string MessageComposer::dropBlankLines(std::string_view text)
{
    std::string out;
    for (const auto line : splitLines(text)) {
        if (isBlank(line)) {
            continue;
        }
        if (!out.empty()) {
            out += kLineBreak;
        }
        out += line;
    }
    return TextUtil::removeBlankLines(out);
}

bool MessageComposer::copyPlainText(std::string_view text) const
{
    return m_clipboard.setText(std::string(text));
}

std::string MessageComposer::messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                                           std::string_view activityText) const
{
    std::string suffix;
    if (!isBlank(groupTail)) {
        suffix = std::string(kLineBreak) + std::string(groupTail);
    } else if (auto bottom = bottomText(bottomOption); !bottom.empty()) {
        suffix = std::string(kLineBreak) + bottom;
    }
    suffix += activityText;
    return suffix;
}

std::string MessageComposer::postedMessage(std::string_view imageMarkup, std::string_view channelText,
                                           std::string_view suffix)
{
    std::string out;
    if (!imageMarkup.empty()) {
        out += imageMarkup;
        out += kLineBreak;
    }
    out += channelText;
    out += suffix;
    return out;
}

std::string MessageComposer::timeText(const LocalDateTime& t)
{
    std::string out =
        std::to_string(t.year) + "年" + std::to_string(t.month) + "月" + std::to_string(t.day) + "日";
    if (t.hour == 0 && t.minute == 0 && t.second == 0) {
        return out;
    }
    out += std::to_string(t.hour) + "时";
    if (t.minute == 0 && t.second == 0) {
        return out;
    }
    out += std::to_string(t.minute) + "分";
    if (t.second == 0) {
        return out;
    }
    return out + std::to_string(t.second) + "秒";
}

std::string MessageComposer::priceAfterCoupon(std::string_view currentPrice, std::string_view couponAmount)
{
    double value = std::round((readNumber(currentPrice) - readNumber(couponAmount)) * 100) / 100;
    if (value == 0 || !std::isfinite(value)) {
        value = 0; // no "-0"
    }
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 13);
    return std::string(buffer, result.ptr);
}

std::string_view MessageComposer::pick(std::span<const std::string_view> candidates) const
{
    std::vector<std::string_view> usable;
    for (const auto candidate : candidates) {
        if (!candidate.empty()) {
            usable.push_back(candidate);
        }
    }
    if (usable.empty()) {
        return {};
    }
    const int drawn = m_random.between(1, static_cast<int>(usable.size()));
    return usable[static_cast<std::size_t>(drawn - 1)];
}
