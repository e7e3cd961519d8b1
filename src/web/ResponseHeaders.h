#pragma once

#include <string>
#include <string_view>

// Reading the header text of a response: a status line and header lines, each ended by "\r\n"
// (a bare "\n" is accepted too). The header name Set-Cookie may come in any letter case from a
// server; normalise() writes it "Set-Cookie" so that the rest can look for it as it stands.
namespace ResponseHeaders {

// One line without its line break, the name Set-Cookie normalised.
std::string normaliseLine(std::string_view line);
// Every non-empty line normalised and ended by "\r\n".
std::string normalise(std::string_view raw);

// "HTTP/1.1 200 OK" → 200, "200 OK", "OK".
int statusCode(std::string_view statusLine);
std::string status(std::string_view statusLine);
std::string reason(std::string_view statusLine);

// The value of the first header of that name (ignoring case), trimmed; "" when absent.
std::string value(std::string_view raw, std::string_view name);
// The rest of the last line that begins with "Location: " (ignoring case).
std::string location(std::string_view raw);
// The cookies set by the Set-Cookie lines: each line's text up to its first ";" (all of it
// when there is none), trimmed, joined by "; ".
std::string cookies(std::string_view raw);
// Every Set-Cookie line, each followed by "\r\n".
std::string setCookieLines(std::string_view raw);
// The value of cookie name as set by a "Set-Cookie: name=" line (then "Set-Cookie:name="),
// up to the next ";" or the end of its line.
std::string cookieValue(std::string_view raw, std::string_view name);

} // namespace ResponseHeaders
