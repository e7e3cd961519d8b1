#include "helpers/qqbridge/HttpRequestReader.h"

#include <algorithm>
#include <charconv>

namespace {

constexpr std::string_view kHeaderEnd = "\r\n\r\n";

bool sameIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) {
                   return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
               };
               return lower(x) == lower(y);
           });
}

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

bool isToken(std::string_view text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
    });
}

} // namespace

std::string HttpRequestReader::Request::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (sameIgnoringCase(key, name)) {
            return value;
        }
    }
    return {};
}

std::string HttpRequestReader::Request::path() const
{
    return target.substr(0, target.find('?'));
}

void HttpRequestReader::feed(std::string_view bytes, Output& out)
{
    if (m_failed) {
        return;
    }
    m_buffer.append(bytes);
    while (!m_failed && readOne(out)) {
    }
}

void HttpRequestReader::fail(int status, Output& out)
{
    m_failed = true;
    m_buffer.clear();
    out.fault = status;
}

bool HttpRequestReader::readOne(Output& out)
{
    // Blank lines between requests are allowed.
    while (m_buffer.starts_with("\r\n")) {
        m_buffer.erase(0, 2);
    }
    const std::size_t headerEnd = m_buffer.find(kHeaderEnd);
    if (headerEnd == std::string::npos) {
        if (m_buffer.size() > kMaxHeaderBytes) {
            fail(431, out);
        }
        return false;
    }
    if (headerEnd > kMaxHeaderBytes) {
        fail(431, out);
        return false;
    }
    const std::string_view head(m_buffer.data(), headerEnd);
    Request request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = space1 == std::string_view::npos ? space1 : requestLine.find(' ', space1 + 1);
    if (space2 == std::string_view::npos) {
        fail(400, out);
        return false;
    }
    request.method = std::string(requestLine.substr(0, space1));
    request.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
    const std::string_view version = requestLine.substr(space2 + 1);
    if (!isToken(request.method) || request.target.empty() ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        fail(400, out);
        return false;
    }
    request.keepAlive = version == "HTTP/1.1";
    std::optional<std::size_t> length;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
            fail(400, out);
            return false;
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameIgnoringCase(name, "Content-Length")) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
                (length && *length != n)) {
                fail(400, out);
                return false;
            }
            length = n;
        } else if (sameIgnoringCase(name, "Transfer-Encoding")) {
            fail(501, out);
            return false;
        } else if (sameIgnoringCase(name, "Connection")) {
            if (sameIgnoringCase(value, "close")) {
                request.keepAlive = false;
            } else if (sameIgnoringCase(value, "keep-alive")) {
                request.keepAlive = true;
            }
        }
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    if (!length && request.method == "POST") {
        fail(411, out);
        return false;
    }
    const std::size_t bodyLength = length.value_or(0);
    if (bodyLength > kMaxBodyBytes) {
        fail(413, out);
        return false;
    }
    const std::size_t total = headerEnd + kHeaderEnd.size() + bodyLength;
    if (m_buffer.size() < total) {
        return false;
    }
    request.body = m_buffer.substr(headerEnd + kHeaderEnd.size(), bodyLength);
    m_buffer.erase(0, total);
    out.requests.push_back(std::move(request));
    return true;
}

std::string httpStatusText(int status)
{
    switch (status) {
    case 204:
        return "204 No Content";
    case 400:
        return "400 Bad Request";
    case 403:
        return "403 Forbidden";
    case 404:
        return "404 Not Found";
    case 405:
        return "405 Method Not Allowed";
    case 411:
        return "411 Length Required";
    case 413:
        return "413 Content Too Large";
    case 431:
        return "431 Request Header Fields Too Large";
    case 501:
        return "501 Not Implemented";
    default:
        return std::to_string(status) + " Error";
    }
}
