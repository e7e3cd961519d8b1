#include "settings/IniFile.h"

#include "text/TextUtil.h"

#include <initializer_list>

namespace {

constexpr std::size_t npos = std::string::npos;

std::string_view trim(std::string_view s)
{
    const auto isSpace = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && isSpace(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && isSpace(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && TextUtil::toLowerAscii(a) == TextUtil::toLowerAscii(b);
}

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string out;
    for (const std::string_view part : parts) {
        out.append(part);
    }
    return out;
}

std::string withoutLineBreaks(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        if (c != '\r' && c != '\n') {
            out += c;
        }
    }
    return out;
}

} // namespace

IniFile::Line IniFile::classify(std::string text)
{
    Line line;
    const std::string_view t = trim(text);
    if (!t.empty() && t.front() == '[') {
        const std::size_t close = t.find(']');
        line.isSection = true;
        line.section = std::string(trim(t.substr(1, close == npos ? npos : close - 1)));
    } else if (const std::size_t eq = t.find('='); eq != npos && !t.empty() && t.front() != ';') {
        line.isKey = true;
        line.key = std::string(trim(t.substr(0, eq)));
    }
    line.text = std::move(text);
    return line;
}

IniFile IniFile::parse(std::string_view text)
{
    IniFile ini;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t end = text.find_first_of("\r\n", pos);
        if (end == npos) {
            end = text.size();
        }
        ini.m_lines.push_back(classify(std::string(text.substr(pos, end - pos))));
        if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') {
            ++end;
        }
        pos = end + 1;
    }
    return ini;
}

std::string IniFile::serialise(std::string_view lineBreak) const
{
    std::string out;
    for (const Line& line : m_lines) {
        out += line.text;
        out += lineBreak;
    }
    return out;
}

std::size_t IniFile::findSection(std::string_view section) const
{
    for (std::size_t i = 0; i < m_lines.size(); ++i) {
        if (m_lines[i].isSection && sameName(m_lines[i].section, section)) {
            return i;
        }
    }
    return npos;
}

std::size_t IniFile::findKey(std::size_t sectionLine, std::string_view key) const
{
    for (std::size_t i = sectionLine + 1; i < m_lines.size() && !m_lines[i].isSection; ++i) {
        if (m_lines[i].isKey && sameName(m_lines[i].key, key)) {
            return i;
        }
    }
    return npos;
}

std::optional<std::string> IniFile::find(std::string_view section, std::string_view key) const
{
    const std::size_t s = findSection(section);
    const std::size_t k = s == npos ? npos : findKey(s, key);
    if (k == npos) {
        return std::nullopt;
    }
    const std::string& text = m_lines[k].text;
    std::string_view value = trim(std::string_view(text).substr(text.find('=') + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

std::string IniFile::value(std::string_view section, std::string_view key) const
{
    return find(section, key).value_or(std::string{});
}

void IniFile::setValue(std::string_view section, std::string_view key, std::string_view value)
{
    const std::string clean = withoutLineBreaks(value);
    std::size_t s = findSection(section);
    if (s == npos) {
        m_lines.push_back(classify(concat({"[", withoutLineBreaks(section), "]"})));
        s = m_lines.size() - 1;
    }
    if (const std::size_t k = findKey(s, key); k != npos) {
        m_lines[k].text = concat({m_lines[k].key, "=", clean});
        return;
    }
    // After the section's last non-blank line, so blank lines keep separating the sections.
    std::size_t at = s + 1;
    for (std::size_t i = s + 1; i < m_lines.size() && !m_lines[i].isSection; ++i) {
        if (!trim(m_lines[i].text).empty()) {
            at = i + 1;
        }
    }
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at),
                   classify(concat({withoutLineBreaks(key), "=", clean})));
}
