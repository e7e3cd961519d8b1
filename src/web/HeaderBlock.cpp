#include "web/HeaderBlock.h"

#include "text/TextUtil.h"

#include <algorithm>

namespace {

constexpr std::string_view kExactName = "Content-Type";

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool isTokenChar(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u > 0x20 && u < 0x7F && c != ':';
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && TextUtil::findIgnoreCase(a, b) == 0;
}

} // namespace

HeaderBlock::HeaderBlock(std::string_view callerLines) : m_text(callerLines)
{
    if (!m_text.empty()) {
        m_text += "\r\n";
    }
}

bool HeaderBlock::names(std::string_view name) const
{
    const std::string needle = std::string(name) + ":";
    if (name == kExactName) {
        return m_text.find(needle) != std::string::npos;
    }
    return TextUtil::findIgnoreCase(m_text, needle) != std::string_view::npos;
}

void HeaderBlock::addDefault(std::string_view name, std::string_view value)
{
    if (names(name)) {
        return;
    }
    // Values may come from outside (a picture URL as Referer): they never start a new line.
    m_text.append(name).append(": ");
    for (const char c : value) {
        if (c != '\r' && c != '\n') {
            m_text += c;
        }
    }
    m_text += "\r\n";
}

std::optional<std::vector<std::string>> HeaderBlock::lines(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> headers;
    while (!text.empty()) {
        const auto end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (trim(line).empty()) {
            continue;
        }
        const auto colon = line.find(':');
        const std::string_view name =
            colon == std::string_view::npos ? std::string_view{} : trim(line.substr(0, colon));
        // A stray carriage return would end the line early on the wire; a NUL would cut it.
        if (name.empty() || !std::all_of(name.begin(), name.end(), isTokenChar) ||
            line.find_first_of(std::string_view("\r\0", 2)) != std::string_view::npos) {
            return std::nullopt;
        }
        std::erase_if(headers, [&](const auto& h) { return sameName(h.first, name); });
        headers.emplace_back(name, trim(line.substr(colon + 1)));
    }
    std::vector<std::string> out;
    for (const auto& [name, value] : headers) {
        // The transfer drops a header given as "Name:"; "Name;" sends it empty.
        out.push_back(value.empty() ? name + ";" : name + ": " + value);
    }
    return out;
}
