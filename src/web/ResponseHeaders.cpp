#include "web/ResponseHeaders.h"

#include "text/TextUtil.h"

#include <charconv>

namespace ResponseHeaders {
namespace {

constexpr std::string_view kSetCookie = "Set-Cookie";
constexpr std::string_view kSetCookieColon = "Set-Cookie:";

std::string_view trim(std::string_view s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t") - first + 1);
}

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && TextUtil::findIgnoreCase(a, b) == 0;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

// Calls f(line) for each line of raw, line breaks removed.
template <typename F> void forEachLine(std::string_view raw, F&& f)
{
    while (!raw.empty()) {
        const auto end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        f(line);
        if (end == std::string_view::npos) {
            break;
        }
        raw.remove_prefix(end + 1);
    }
}

std::string_view nameOf(std::string_view line)
{
    const auto colon = line.find(':');
    return colon == std::string_view::npos ? std::string_view{} : trim(line.substr(0, colon));
}

// The fields of a status line: version, code, reason.
std::string_view afterSpace(std::string_view s)
{
    const auto space = s.find(' ');
    return space == std::string_view::npos ? std::string_view{} : s.substr(space + 1);
}

} // namespace

std::string normaliseLine(std::string_view line)
{
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) {
        line.remove_suffix(1);
    }
    const auto colon = line.find(':');
    if (colon != std::string_view::npos && equalsIgnoreCase(line.substr(0, colon), kSetCookie)) {
        return std::string(kSetCookie).append(line.substr(colon));
    }
    return std::string(line);
}

std::string normalise(std::string_view raw)
{
    std::string out;
    forEachLine(raw, [&](std::string_view line) {
        const std::string normal = normaliseLine(line);
        if (!normal.empty()) {
            out += normal;
            out += "\r\n";
        }
    });
    return out;
}

int statusCode(std::string_view statusLine)
{
    const std::string_view rest = afterSpace(statusLine);
    int code = 0;
    std::from_chars(rest.data(), rest.data() + rest.size(), code);
    return code;
}

std::string status(std::string_view statusLine)
{
    return std::string(trim(afterSpace(statusLine)));
}

std::string reason(std::string_view statusLine)
{
    return std::string(trim(afterSpace(afterSpace(statusLine))));
}

std::string value(std::string_view raw, std::string_view name)
{
    std::string found;
    bool done = false;
    forEachLine(raw, [&](std::string_view line) {
        if (!done && equalsIgnoreCase(nameOf(line), name)) {
            found = trim(line.substr(line.find(':') + 1));
            done = true;
        }
    });
    return found;
}

std::string location(std::string_view raw)
{
    static constexpr std::string_view kLocation = "Location: ";
    std::string found;
    forEachLine(raw, [&](std::string_view line) {
        if (startsWithIgnoreCase(line, kLocation)) {
            found = line.substr(kLocation.size());
        }
    });
    return found;
}

std::string cookies(std::string_view raw)
{
    std::string out;
    forEachLine(raw, [&](std::string_view line) {
        if (!equalsIgnoreCase(nameOf(line), kSetCookie)) {
            return;
        }
        std::string_view cookie = line.substr(line.find(':') + 1);
        cookie = trim(cookie.substr(0, cookie.find(';')));
        if (!cookie.empty()) {
            out += out.empty() ? "" : "; ";
            out += cookie;
        }
    });
    return out;
}

std::string setCookieLines(std::string_view raw)
{
    std::string out;
    forEachLine(raw, [&](std::string_view line) {
        if (line.starts_with(kSetCookieColon)) {
            out.append(line).append("\r\n");
        }
    });
    return out;
}

std::string cookieValue(std::string_view raw, std::string_view name)
{
    for (const std::string_view separator : {" ", ""}) {
        const std::string prefix = std::string(kSetCookieColon).append(separator).append(name).append("=");
        std::string found;
        forEachLine(raw, [&](std::string_view line) {
            if (found.empty() && line.starts_with(prefix)) {
                const std::string_view rest = line.substr(prefix.size());
                found = rest.substr(0, rest.find(';'));
            }
        });
        if (!found.empty()) {
            return found;
        }
    }
    return {};
}

} // namespace ResponseHeaders
