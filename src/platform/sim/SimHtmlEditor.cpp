/*
 * Keeps one HTML string and an all-or-nothing selection flag, both guarded by one mutex. Pastes
 * and direct inserts append to the string, or replace it while the flag is set, and the flag drops
 * after any insert or deletion. Copying therefore needs a preceding selectAll, and it derives the
 * clipboard's text and picture path from the same HTML. All plain text comes from renderText, a
 * single pass over the bytes that gathers lines and joins them with CRLF.
 */
#include "platform/sim/SimHtmlEditor.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace {

// Opening and closing tags of these elements both end the current line, but never add an empty
// one.
constexpr std::array kBlockTags = {"address", "blockquote", "body", "center", "dd", "div", "dl", "dt",
                                   "h1",      "h2",         "h3",   "h4",     "h5", "h6",  "hr", "li",
                                   "ol",      "p",          "pre",  "table",  "tr", "ul"};
// Everything from the opening tag through the matching closing tag is skipped for these, so a
// title or script source never shows up as text.
constexpr std::array kSilentElements = {"head", "script", "style", "title"};

// A fixed ASCII set, so the bytes of multi-byte UTF-8 characters are never taken for white space,
// whatever the locale.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f';
}

// The element name of a tag's inside ("/DIV class=x" → "div").
std::string tagName(std::string_view tag)
{
    // Reading stops at the first character that is not a letter or digit, so "br/" gives "br" and
    // "!DOCTYPE" gives "", which matches no element and is ignored.
    std::size_t at = tag.starts_with('/') ? 1 : 0;
    std::string name;
    while (at < tag.size() && (std::isalnum(static_cast<unsigned char>(tag[at])) != 0)) {
        name += static_cast<char>(std::tolower(static_cast<unsigned char>(tag[at])));
        ++at;
    }
    return name;
}

// Encodes a code point as one to four UTF-8 bytes: 0x4E2D takes the three-byte branch and becomes
// E4 B8 AD. Values from 0x110000 up give an empty string.
std::string utf8(std::uint32_t cp)
{
    std::string out;
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x110000) {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

// The character an entity body ("amp", "#39", "#x4E2D") stands for; nullopt for one we do not know.
std::optional<std::string> entity(std::string_view name)
{
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kNamed{
        {{"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}}};
    for (const auto& [key, value] : kNamed) {
        // Names match in any letter case, so "AMP" decodes like "amp".
        if (TextUtil::toLowerAscii(name) == key) {
            return std::string(value);
        }
    }
    if (name.size() < 2 || name[0] != '#') {
        return std::nullopt;
    }
    const bool hex = name[1] == 'x' || name[1] == 'X';
    const std::string_view digits = name.substr(hex ? 2 : 1);
    std::uint32_t cp = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
    // The whole body must be digits and fit 32 bits: "#12a", "#x" and "#0" all give nullopt, and
    // the caller then keeps the ampersand as plain text.
    if (ec != std::errc() || end != digits.data() + digits.size() || cp == 0) {
        return std::nullopt;
    }
    return utf8(cp);
}

// The end of an element whose content gives no text, from just after its opening tag.
std::size_t skipSilent(std::string_view html, std::size_t from, std::string_view name)
{
    // Without a closing tag the rest of the document counts as the element's content.
    const std::size_t close = TextUtil::findIgnoreCase(html, "</" + std::string(name), from);
    if (close == std::string_view::npos) {
        return html.size();
    }
    const std::size_t end = html.find('>', close);
    return end == std::string_view::npos ? html.size() : end + 1;
}

// The content of a document's body; the text itself when it has none.
std::string bodyOf(std::string_view html)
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
    // start is the index of the opening tag's '>', hence the two offsets of 1: in
    // "<body>ab</body>" start is 5 and end is 8, which takes 2 characters from index 6.
    return std::string(
        html.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
}

// The local path of the first picture given by a file URL; "" when there is none.
std::string firstPicturePath(std::string_view html)
{
    for (std::size_t tag = TextUtil::findIgnoreCase(html, "<img"); tag != std::string_view::npos;
         tag = TextUtil::findIgnoreCase(html, "<img", tag + 4)) {
        const std::size_t end = html.find('>', tag);
        // The search for src stays inside this one tag, so a picture without a src cannot borrow
        // that of a later one.
        const std::string_view piece = html.substr(tag, end == std::string_view::npos ? end : end - tag);
        const std::string src = TextUtil::between(piece, "src=\"", "\"", true);
        if (TextUtil::toLowerAscii(src).starts_with("file://")) {
            return TextUtil::percentDecode(std::string_view(src).substr(7));
        }
    }
    return {};
}

} // namespace

SimHtmlEditor::SimHtmlEditor(Clipboard& clipboard) : m_clipboard(clipboard) {}

void SimHtmlEditor::selectAll()
{
    std::lock_guard lock(m_mutex);
    m_allSelected = true;
}

void SimHtmlEditor::deleteSelection()
{
    std::lock_guard lock(m_mutex);
    if (m_allSelected) {
        m_content.clear();
        m_allSelected = false;
    }
}

// The caller must already hold m_mutex, which is not recursive, so locking here as well would
// deadlock.
void SimHtmlEditor::insertLocked(const std::string& fragment)
{
    if (m_allSelected) {
        m_content.clear();
        m_allSelected = false;
    }
    m_content += fragment;
}

void SimHtmlEditor::paste()
{
    std::string fragment;
    if (const std::optional<std::string> html = m_clipboard.html()) {
        fragment = bodyOf(*html);
    } else if (const std::optional<std::string> picture = m_clipboard.image()) {
        fragment = "<img src=\"data:image/png;base64," + TextUtil::base64(*picture) + "\">";
    } else if (const std::optional<std::string> text = m_clipboard.text()) {
        // Escaping comes first, since otherwise the inserted <br> tags would be escaped too.
        // Removing "\r" makes "a\r\nb" a single break, "a<br>b".
        fragment =
            TextUtil::replaceAll(TextUtil::replaceAll(TextUtil::htmlEscape(*text), "\r", ""), "\n", "<br>");
    } else {
        // With nothing to paste, both the content and the selection stay as they were.
        return;
    }
    std::lock_guard lock(m_mutex);
    insertLocked(fragment);
}

bool SimHtmlEditor::copy()
{
    std::string selection;
    {
        std::lock_guard lock(m_mutex);
        if (!m_allSelected || m_content.empty()) {
            return false;
        }
        // The selection is copied out so that rendering and the clipboard call run without the
        // lock.
        selection = m_content;
    }
    ClipboardContent content;
    content.html = "<html><body>" + selection + "</body></html>";
    content.text = renderText(selection);
    content.imagePath = firstPicturePath(selection);
    return m_clipboard.set(content);
}

void SimHtmlEditor::insertHtml(const std::string& fragment)
{
    std::lock_guard lock(m_mutex);
    insertLocked(fragment);
}

std::string SimHtmlEditor::html() const
{
    std::lock_guard lock(m_mutex);
    return "<html><head></head><body>" + m_content + "</body></html>";
}

std::string SimHtmlEditor::htmlToText(const std::string& fragment) const
{
    return renderText(fragment);
}

std::string SimHtmlEditor::content() const
{
    std::lock_guard lock(m_mutex);
    return m_content;
}

std::string SimHtmlEditor::shownText() const
{
    // Takes no lock itself, because content() does.
    return renderText(content());
}

// Turns HTML into lines in one pass. "<p>a &amp;  b</p><br>c" gives the lines "a & b", "" and "c":
// the paragraph tags end only a non-empty line, while the <br> adds one even when empty.
std::string SimHtmlEditor::renderText(const std::string& fragment)
{
    const std::string_view html = fragment;
    std::vector<std::string> lines;
    std::string line;
    bool space = false;
    const auto endLine = [&](bool always) {
        if (always || !line.empty()) {
            lines.push_back(std::move(line));
            // A moved-from string has an unspecified value, so it is cleared before reuse.
            line.clear();
        }
        space = false;
    };
    std::size_t i = 0;
    while (i < html.size()) {
        const char c = html[i];
        // Comments are tested before tags, because a '>' inside a comment would otherwise end it
        // early.
        if (html.substr(i, 4) == "<!--") {
            const std::size_t end = html.find("-->", i + 4);
            i = end == std::string_view::npos ? html.size() : end + 3;
        } else if (c == '<') {
            const std::size_t end = html.find('>', i);
            if (end == std::string_view::npos) {
                // An unfinished tag ends the scan; the text gathered so far is still kept.
                break;
            }
            const std::string_view tag = html.substr(i + 1, end - i - 1);
            const std::string name = tagName(tag);
            i = end + 1;
            if (name == "br") {
                endLine(true);
            } else if (std::find(kBlockTags.begin(), kBlockTags.end(), name) != kBlockTags.end()) {
                // Only opening tags of silent elements skip ahead; a stray closing tag must not
                // swallow the text after it.
                endLine(false);
            } else if (!tag.starts_with('/') && std::find(kSilentElements.begin(), kSilentElements.end(),
                                                          name) != kSilentElements.end()) {
                i = skipSilent(html, i, name);
            }
        } else if (isSpace(c)) {
            // White space is only remembered here and written before the next visible character,
            // so it vanishes at the start and end of a line.
            space = !line.empty();
            ++i;
        } else {
            std::string piece(1, c);
            std::size_t next = i + 1;
            if (c == '&') {
                const std::size_t semicolon = html.find(';', i);
                // Limits an entity body to 9 characters, so a bare '&' does not pair with a
                // distant semicolon. If decoding fails, only the '&' is consumed and the rest is
                // read as ordinary text.
                if (semicolon != std::string_view::npos && semicolon - i <= 10) {
                    if (std::optional<std::string> decoded = entity(html.substr(i + 1, semicolon - i - 1))) {
                        piece = std::move(*decoded);
                        next = semicolon + 1;
                    }
                }
            }
            if (space) {
                line += ' ';
                space = false;
            }
            line += piece;
            i = next;
        }
    }
    // Text after the last break or block has not been stored yet.
    endLine(false);
    std::string text;
    for (std::size_t n = 0; n < lines.size(); ++n) {
        text += (n == 0 ? "" : "\r\n") + lines[n];
    }
    return text;
}
