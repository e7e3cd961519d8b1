/*
 * Turns the text of a desktop entry into a DesktopEntry in one pass over its lines. A line of the
 * main group is cut at its first '=' and its value unescaped; an Exec value then goes through
 * splitExec, which cuts it into words and hands each to dropFieldCodes. Nothing is reported as an
 * error: lines that do not fit are skipped, so a text without the main group gives an entry with
 * empty fields.
 */
#include "platform/linux/DesktopEntry.h"

#include <optional>

namespace {

std::string_view trim(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    // '\r' is cut at the end only, where CRLF files leave it once the text is split at '\n'.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// The escapes of every string value: \s \n \t \r \\.
std::string unescapeValue(std::string_view value)
{
    std::string out;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // A backslash that ends the value has nothing to escape and stays as text.
        if (value[i] != '\\' || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i]) {
        case 's':
            out += ' ';
            break;
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case 'r':
            out += '\r';
            break;
        default:
            out += '\\';
            out += value[i];
        }
    }
    return out;
}

// A word without its field codes; nullopt when the word was only a field code.
std::optional<std::string> dropFieldCodes(const std::string& word, bool quoted)
{
    std::string out;
    bool hadCode = false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (word[i] == '%' && i + 1 < word.size()) {
            if (word[i + 1] == '%')
                out += '%';
            else
                hadCode = true;
            ++i;
        } else {
            out += word[i];
        }
    }
    // An unquoted %f vanishes, while a quoted "%f" stays as an empty argument. --x=%f becomes --x=
    // and 100%% becomes 100%.
    if (hadCode && out.empty() && !quoted)
        return std::nullopt;
    return out;
}

} // namespace

std::vector<std::string> DesktopEntry::splitExec(std::string_view exec)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    bool quoted = false;
    bool wordQuoted = false;
    auto finish = [&] {
        if (inWord) {
            if (auto kept = dropFieldCodes(word, wordQuoted))
                words.push_back(*kept);
        }
        word.clear();
        inWord = wordQuoted = false;
    };
    for (std::size_t i = 0; i < exec.size(); ++i) {
        const char c = exec[i];
        if (quoted) {
            if (c == '"')
                quoted = false;
            else if (c == '\\' && i + 1 < exec.size())
                word += exec[++i];
            else
                word += c;
        } else if (c == ' ' || c == '\t') {
            finish();
        } else if (c == '"') {
            // The quote itself starts a word, so "" yields an empty argument. Quoted text also
            // joins what touches it: a"b c"d is the one word ab cd.
            quoted = inWord = wordQuoted = true;
        } else {
            word += c;
            inWord = true;
        }
    }
    // No blank follows the last word, so it is closed here, even when its quote never was.
    finish();
    return words;
}

DesktopEntry DesktopEntry::parse(std::string_view text)
{
    DesktopEntry entry;
    bool inMainGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trim(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        if (line.front() == '[') {
            // Any other group header switches reading off again, so the Name or Exec of a later
            // group cannot overwrite the main one.
            inMainGroup = line == "[Desktop Entry]";
            continue;
        }
        const std::size_t eq = line.find('=');
        if (!inMainGroup || eq == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, eq));
        // Trimming comes before unescaping, so a blank written as \s at either end of the value
        // survives.
        const std::string value = unescapeValue(trim(line.substr(eq + 1)));
        if (key == "Name") {
            entry.name = value;
        } else if (key == "URL") {
            entry.url = value;
        } else if (key == "Exec") {
            std::vector<std::string> words = splitExec(value);
            if (!words.empty()) {
                entry.program = words.front();
                entry.arguments.assign(words.begin() + 1, words.end());
            }
        }
    }
    return entry;
}
