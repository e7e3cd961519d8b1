#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The request header lines of one call: the caller's lines first, then the facility's defaults
// for the headers the caller did not name.
class HeaderBlock {
public:
    // callerLines: "Name: value" lines separated by "\r\n".
    explicit HeaderBlock(std::string_view callerLines);

    // Whether the block already names the header (its name followed by ":" anywhere in the
    // block). The test ignores case, except for "Content-Type", which must match exactly.
    bool names(std::string_view name) const;
    // Appends "name: value" unless the block already names it.
    void addDefault(std::string_view name, std::string_view value);
    const std::string& text() const { return m_text; }

    // The lines of a block text as the transfer sends them. A later line replaces an earlier one
    // of the same name (ignoring case); an empty value is kept as an empty header. nullopt when a
    // line is not a header line or holds a carriage return or NUL inside.
    static std::optional<std::vector<std::string>> lines(std::string_view text);

private:
    std::string m_text;
};
