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
    while (!m_failed && step(out)) {
    }
}

bool HttpRequestReader::fail(int status, std::string reason, Output& out)
{
    m_failed = true;
    m_buffer.clear();
    m_request = {};
    out.fault = status;
    out.reason = std::move(reason);
    return false;
}

bool HttpRequestReader::step(Output& out)
{
    switch (m_stage) {
    case Stage::Head:
        return readHead(out);
    case Stage::Body:
        return readBody(out);
    case Stage::ChunkSize:
        return readChunkSize(out);
    case Stage::ChunkData:
        return readChunkData();
    case Stage::ChunkEnd:
        return readChunkEnd(out);
    case Stage::Trailers:
        return readTrailer(out);
    }
    return false;
}

void HttpRequestReader::finish(Output& out)
{
    out.requests.push_back(std::move(m_request));
    m_request = {};
    m_stage = Stage::Head;
}

bool HttpRequestReader::readHead(Output& out)
{
    // Blank lines between requests are allowed.
    while (m_buffer.starts_with("\r\n")) {
        m_buffer.erase(0, 2);
    }
    const std::size_t headerEnd = m_buffer.find(kHeaderEnd);
    if (headerEnd == std::string::npos) {
        if (m_buffer.size() > kMaxHeaderBytes) {
            return fail(431, "头部太长", out);
        }
        return false;
    }
    if (headerEnd > kMaxHeaderBytes) {
        return fail(431, "头部太长", out);
    }
    const std::string_view head(m_buffer.data(), headerEnd);
    Request request;
    std::size_t lineEnd = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, lineEnd);
    const std::size_t space1 = requestLine.find(' ');
    const std::size_t space2 = space1 == std::string_view::npos ? space1 : requestLine.find(' ', space1 + 1);
    if (space2 == std::string_view::npos) {
        return fail(400, "请求行不对", out);
    }
    request.method = std::string(requestLine.substr(0, space1));
    request.target = std::string(requestLine.substr(space1 + 1, space2 - space1 - 1));
    const std::string_view version = requestLine.substr(space2 + 1);
    if (!isToken(request.method) || request.target.empty() ||
        (version != "HTTP/1.1" && version != "HTTP/1.0")) {
        return fail(400, "请求行不对", out);
    }
    request.keepAlive = version == "HTTP/1.1";
    std::optional<std::size_t> length;
    bool chunked = false;
    bool expectsContinue = false;
    while (lineEnd != std::string_view::npos) {
        const std::size_t start = lineEnd + 2;
        lineEnd = head.find("\r\n", start);
        const std::string_view line =
            head.substr(start, lineEnd == std::string_view::npos ? lineEnd : lineEnd - start);
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
            return fail(400, "头部行不对", out);
        }
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (sameIgnoringCase(name, "Content-Length")) {
            std::size_t n = 0;
            const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
            if (ec != std::errc() || end != value.data() + value.size() || value.empty() ||
                (length && *length != n)) {
                return fail(400, "Content-Length 不对", out);
            }
            length = n;
        } else if (sameIgnoringCase(name, "Transfer-Encoding")) {
            // Only plain chunks: a body in any other coding would be read wrongly.
            if (!sameIgnoringCase(value, "chunked")) {
                return fail(501, "不支持的 Transfer-Encoding：" + std::string(value), out);
            }
            if (chunked) {
                return fail(400, "Transfer-Encoding 重复", out);
            }
            chunked = true;
        } else if (sameIgnoringCase(name, "Connection")) {
            if (sameIgnoringCase(value, "close")) {
                request.keepAlive = false;
            } else if (sameIgnoringCase(value, "keep-alive")) {
                request.keepAlive = true;
            }
        } else if (sameIgnoringCase(name, "Expect") && sameIgnoringCase(value, "100-continue")) {
            expectsContinue = true;
        }
        request.headers.emplace_back(std::string(name), std::string(value));
    }
    // Both would let two readers of the same bytes see different requests.
    if (chunked && length) {
        return fail(400, "同时有 Content-Length 和 Transfer-Encoding", out);
    }
    if (!chunked && !length && request.method == "POST") {
        return fail(411, "POST 没有 Content-Length", out);
    }
    if (length.value_or(0) > kMaxBodyBytes) {
        return fail(413, "正文超过 " + std::to_string(kMaxBodyBytes) + " 字节", out);
    }
    m_buffer.erase(0, headerEnd + kHeaderEnd.size());
    m_request = std::move(request);
    m_remaining = length.value_or(0);
    m_trailerBytes = 0;
    m_stage = chunked ? Stage::ChunkSize : Stage::Body;
    if (expectsContinue && (chunked || m_remaining > 0) && m_buffer.empty()) {
        out.continueWanted = true;
    }
    return true;
}

bool HttpRequestReader::readBody(Output& out)
{
    if (m_buffer.size() < m_remaining) {
        return false;
    }
    m_request.body = m_buffer.substr(0, m_remaining);
    m_buffer.erase(0, m_remaining);
    finish(out);
    return true;
}

bool HttpRequestReader::readChunkSize(Output& out)
{
    const std::size_t lineEnd = m_buffer.find("\r\n");
    if (lineEnd == std::string::npos) {
        if (m_buffer.size() > kMaxChunkLineBytes) {
            return fail(400, "分块长度行太长", out);
        }
        return false;
    }
    if (lineEnd > kMaxChunkLineBytes) {
        return fail(400, "分块长度行太长", out);
    }
    // The size in hex, then extensions after ";" that nobody here needs.
    const std::string_view line(m_buffer.data(), lineEnd);
    const std::string_view digits = trimmed(line.substr(0, line.find(';')));
    std::size_t size = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), size, 16);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
        return fail(400, "分块长度行不对", out);
    }
    if (size > kMaxBodyBytes - m_request.body.size()) {
        return fail(413, "正文超过 " + std::to_string(kMaxBodyBytes) + " 字节", out);
    }
    m_buffer.erase(0, lineEnd + 2);
    m_remaining = size;
    m_stage = size == 0 ? Stage::Trailers : Stage::ChunkData;
    return true;
}

bool HttpRequestReader::readChunkData()
{
    const std::size_t take = std::min(m_remaining, m_buffer.size());
    m_request.body.append(m_buffer, 0, take);
    m_buffer.erase(0, take);
    m_remaining -= take;
    if (m_remaining > 0) {
        return false;
    }
    m_stage = Stage::ChunkEnd;
    return true;
}

bool HttpRequestReader::readChunkEnd(Output& out)
{
    if (m_buffer.size() < 2) {
        return !m_buffer.empty() && m_buffer[0] != '\r' ? fail(400, "分块后缺少换行", out) : false;
    }
    if (!m_buffer.starts_with("\r\n")) {
        return fail(400, "分块后缺少换行", out);
    }
    m_buffer.erase(0, 2);
    m_stage = Stage::ChunkSize;
    return true;
}

bool HttpRequestReader::readTrailer(Output& out)
{
    const std::size_t lineEnd = m_buffer.find("\r\n");
    if (lineEnd == std::string::npos) {
        if (m_trailerBytes + m_buffer.size() > kMaxHeaderBytes) {
            return fail(431, "分块尾部太长", out);
        }
        return false;
    }
    m_trailerBytes += lineEnd + 2;
    if (m_trailerBytes > kMaxHeaderBytes) {
        return fail(431, "分块尾部太长", out);
    }
    // Trailer fields are read over and left out: nothing the bridge checks may come after the body.
    const std::string_view line(m_buffer.data(), lineEnd);
    if (!line.empty()) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) {
            return fail(400, "分块尾部行不对", out);
        }
        m_buffer.erase(0, lineEnd + 2);
        return true;
    }
    m_buffer.erase(0, 2);
    finish(out);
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
    case 408:
        return "408 Request Timeout";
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
