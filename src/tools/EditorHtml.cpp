#include "tools/EditorHtml.h"

#include "channels/ClipboardMessage.h"
#include "compose/ImageMarkup.h"
#include "text/RegexMatcher.h"
#include "text/TextUtil.h"

#include <array>
#include <set>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kFileScheme = "file://";

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return TextUtil::toLowerAscii(text.substr(0, prefix.size())) == prefix;
}

} // namespace

namespace EditorHtml {

bool isFileUrl(std::string_view url)
{
    return startsWithIgnoreCase(url, kFileScheme);
}

bool isWebAddress(std::string_view url)
{
    return startsWithIgnoreCase(url, "http://") || startsWithIgnoreCase(url, "https://");
}

std::string readContent(std::string_view html)
{
    std::string out;
    std::size_t done = 0;
    for (std::size_t at = TextUtil::findIgnoreCase(html, kFileScheme); at != std::string_view::npos;
         at = TextUtil::findIgnoreCase(html, kFileScheme, done)) {
        const std::size_t quote = html.find('"', at);
        const std::size_t end = quote == std::string_view::npos ? html.size() : quote;
        out.append(html.substr(done, at - done)).append(TextUtil::percentDecode(html.substr(at, end - at)));
        done = end;
    }
    out.append(html.substr(done));
    return TextUtil::replaceAll(TextUtil::replaceAll(out, "&amp;", "&"), "amp;", "");
}

std::string picturesToMarkup(std::string_view html)
{
    std::vector<std::pair<std::string, std::string>> pictures; // the tag's inside, its replacement
    for (std::size_t tag = TextUtil::findIgnoreCase(html, "<img"); tag != std::string_view::npos;
         tag = TextUtil::findIgnoreCase(html, "<img", tag + 4)) {
        const std::size_t end = html.find('>', tag);
        if (end == std::string_view::npos) {
            break;
        }
        std::string inside(html.substr(tag + 4, end - tag - 4));
        if (inside.empty()) {
            continue;
        }
        const std::string source = TextUtil::percentDecode(TextUtil::between(inside, "src=\"", "\"", true));
        // A picture without a source shows nothing and leaves nothing.
        std::string markup;
        if (!source.empty()) {
            markup.append(">").append(ImageMarkup::markup(source)).append("<img");
        }
        pictures.emplace_back(std::move(inside), std::move(markup));
    }
    std::string out(html);
    for (const auto& [inside, markup] : pictures) {
        out = TextUtil::replaceAll(out, inside, markup);
    }
    return out;
}

std::string body(std::string_view html)
{
    const std::size_t open = TextUtil::findIgnoreCase(html, "<body");
    if (open == std::string_view::npos) {
        return std::string(html);
    }
    const std::size_t start = html.find('>', open);
    if (start == std::string_view::npos) {
        return {};
    }
    const std::size_t end = TextUtil::findIgnoreCase(html, "</body", start);
    return std::string(html.substr(start + 1, end == std::string_view::npos ? end : end - start - 1));
}

std::string breaksToLines(std::string_view html)
{
    RegexMatcher breaks;
    if (!breaks.search(R"(<br\s*/?>)", html)) {
        return std::string(html);
    }
    return breaks.replace("\r\n");
}

std::string removeTags(std::string_view html, std::string& pictures)
{
    std::string text;
    std::set<std::string_view> seen;
    std::size_t done = 0;
    for (std::size_t open = html.find('<'); open != std::string_view::npos; open = html.find('<', done)) {
        const std::size_t close = html.find('>', open);
        if (close == std::string_view::npos) {
            break;
        }
        text.append(html.substr(done, open - done));
        done = close + 1;
        const std::string_view tag = html.substr(open, close - open + 1);
        if (!seen.insert(tag).second || TextUtil::findIgnoreCase(tag, "img") == std::string_view::npos) {
            continue;
        }
        const std::size_t scheme = TextUtil::findIgnoreCase(tag, kFileScheme);
        if (scheme != std::string_view::npos) {
            const std::string_view rest = tag.substr(scheme + kFileScheme.size());
            const std::string path(rest.substr(0, rest.find('"')));
            if (!path.empty()) {
                pictures += ImageMarkup::markup(path) + "\r\n";
            }
        }
    }
    return text.append(html.substr(done));
}

std::string decodeTextEntities(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities{
        {{"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&#39;", "'"}, {"&nbsp;", " "}}};
    std::string out(text);
    for (const auto& [entity, character] : kEntities) {
        out = TextUtil::replaceAll(out, entity, character);
    }
    return out;
}

std::string displayContent(std::string_view text)
{
    std::string out = "<DIV>";
    std::size_t done = 0;
    for (const ImageMarkup::Picture& picture : ImageMarkup::pictures(text)) {
        out += ClipboardMessage::htmlText(text.substr(done, picture.begin - done));
        const std::string source =
            isWebAddress(picture.path) ? picture.path : ClipboardMessage::fileUrl(picture.path);
        out += "<IMG src=\"" + ClipboardMessage::htmlText(source) + "\" height=\"150\" >";
        done = picture.end;
    }
    return out + ClipboardMessage::htmlText(text.substr(done)) + "</DIV>";
}

} // namespace EditorHtml
