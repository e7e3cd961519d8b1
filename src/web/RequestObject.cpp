#include "web/RequestObject.h"

#include "web/Charset.h"
#include "web/HeaderBlock.h"
#include "web/ResponseHeaders.h"

#include "text/TextUtil.h"

#include <algorithm>

namespace {

bool isHeaderName(std::string_view name)
{
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F && c != ':';
    });
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && TextUtil::findIgnoreCase(a, b) == 0;
}

} // namespace

RequestObject::RequestObject(std::stop_token stop) : m_stop(std::move(stop)) {}

bool RequestObject::open(std::string_view method, std::string_view url)
{
    m_verb = method.empty() ? "GET" : TextUtil::toUpperAscii(method);
    m_url = TextUtil::findIgnoreCase(url, "http") == 0 ? std::string(url) : "http://" + std::string(url);
    m_headers.clear();
    m_response = {};
    if (!CurlTransfer::normaliseUrl(m_url)) {
        m_response.error = HttpError::BadUrl;
        return false;
    }
    return true;
}

bool RequestObject::setRequestHeader(std::string_view name, std::string_view value)
{
    if (!isHeaderName(name) || value.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    std::erase_if(m_headers, [&](const auto& header) { return sameName(header.first, name); });
    m_headers.emplace_back(name, value);
    return true;
}

void RequestObject::setTimeouts(int /*resolveMs*/, int connectMs, int sendMs, int receiveMs)
{
    m_connectMs = std::max(connectMs, 0);
    m_idleMs = receiveMs > 0 ? std::max(sendMs, receiveMs) : 0;
}

bool RequestObject::setOption(int number, std::string_view value)
{
    switch (number) {
    case UserAgentString:
        m_userAgent = value;
        return true;
    case EnableRedirects: {
        const std::string flag = TextUtil::toLowerAscii(value);
        if (flag == "true" || flag == "1" || flag == "-1") {
            m_followRedirects = true;
        } else if (flag == "false" || flag == "0") {
            m_followRedirects = false;
        } else {
            return false;
        }
        return true;
    }
    default:
        return false;
    }
}

std::string RequestObject::option(int number) const
{
    switch (number) {
    case UserAgentString:
        return m_userAgent;
    case Url:
        return m_response.finalUrl.empty() ? m_url : m_response.finalUrl;
    case EnableRedirects:
        return m_followRedirects ? "true" : "false";
    default:
        return {};
    }
}

bool RequestObject::send(std::string_view body)
{
    if (m_url.empty()) {
        m_response = {};
        m_response.error = HttpError::RequestFailed;
        return false;
    }
    std::string lines;
    for (const auto& [name, value] : m_headers) {
        lines += name + ": " + value + "\r\n";
    }
    HeaderBlock headers(lines);
    headers.addDefault("User-Agent", m_userAgent);
    headers.addDefault("Accept", "*/*");
    TransferSpec spec;
    spec.url = m_url;
    spec.verb = m_verb;
    spec.body = std::string(body);
    spec.headers = headers.text();
    spec.followRedirects = m_followRedirects;
    spec.cookieEngine = true;
    spec.connectTimeoutMs = m_connectMs;
    spec.idleTimeoutMs = m_idleMs;
    spec.stop = m_stop;
    m_response = CurlTransfer(std::move(spec)).run();
    return m_response.error == HttpError::None;
}

bool RequestObject::waitForResponse(int /*seconds*/) const
{
    return !m_response.statusLine.empty();
}

int RequestObject::status() const
{
    return ResponseHeaders::statusCode(m_response.statusLine);
}

std::string RequestObject::statusText() const
{
    return ResponseHeaders::reason(m_response.statusLine);
}

std::string RequestObject::responseText() const
{
    return Charset::decodeBody(m_response.bytes, responseHeader("Content-Type"));
}

std::string RequestObject::allResponseHeaders() const
{
    const auto& raw = m_response.rawHeaders;
    const auto end = raw.find("\r\n");
    return end == std::string::npos ? std::string() : raw.substr(end + 2);
}

std::string RequestObject::responseHeader(std::string_view name) const
{
    return ResponseHeaders::value(allResponseHeaders(), name);
}

std::string RequestObject::responseCookie(std::string_view name) const
{
    return ResponseHeaders::cookieValue(m_response.rawHeaders, name);
}

std::string RequestObject::setCookieLines() const
{
    return ResponseHeaders::setCookieLines(m_response.rawHeaders);
}
