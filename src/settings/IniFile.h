#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// A profile file as the Windows profile functions read and write it: "[section]" lines, then
// "key=value" lines. Section and key names match ignoring ASCII case, the first match wins, a
// missing key reads as empty, an existing key is rewritten in place and a new key is appended to
// the end of its section (the section is appended when missing). Every other line (comments,
// blank lines, keys nobody asked for) is kept as it stands. Works on UTF-8 text; the caller
// converts the file's code page.
class IniFile {
public:
    IniFile() = default;
    // Accepts CR LF, LF or CR line breaks.
    static IniFile parse(std::string_view text);
    // Every line followed by lineBreak.
    std::string serialise(std::string_view lineBreak = "\r\n") const;

    // The value with surrounding spaces removed, and one pair of enclosing quotes removed as the
    // profile reader does; nullopt when the key is missing.
    std::optional<std::string> find(std::string_view section, std::string_view key) const;
    std::string value(std::string_view section, std::string_view key) const;
    // Line breaks inside value would start new lines in the file, so they are dropped.
    void setValue(std::string_view section, std::string_view key, std::string_view value);

private:
    struct Line {
        std::string text;
        std::string section; // for a section line: its name; otherwise empty
        std::string key;     // for a key line: its name as written
        bool isSection = false;
        bool isKey = false;
    };
    static Line classify(std::string text);
    // Index of the section line, or npos.
    std::size_t findSection(std::string_view section) const;
    // Index of the key line inside the section starting at sectionLine, or npos.
    std::size_t findKey(std::size_t sectionLine, std::string_view key) const;

    std::vector<Line> m_lines;
};
