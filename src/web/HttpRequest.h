#pragma once

#include <cstddef>
#include <stop_token>
#include <string>

enum class HttpMethod { Get, Post, Head, Put };

// Bodies past this size are cut off there and the read fails (713): a runaway answer must not
// eat the memory of a long send run.
inline constexpr std::size_t kMaxBodyBytes = std::size_t{64} << 20;

// One call of HttpClient::send. Only the URL is required.
struct HttpRequest {
    std::string url; // absolute, "http://" or "https://"
    HttpMethod method = HttpMethod::Get;
    // The body: bodyBytes are sent as they are; otherwise bodyText (UTF-8) is sent in GBK, the
    // form encoding the sites we talk to expect.
    std::string bodyText;
    std::string bodyBytes;
    // The caller's cookie text ("a=1; b=2"), in and out: when set it is sent and then merged
    // with the cookies of the answer (CookieJar::merge). The caller owns it.
    std::string* cookieStore = nullptr;
    // Extra header lines separated by "\r\n", each "Name: value".
    std::string headers;
    bool followRedirects = true;
    // Resolve, connect, send and receive time-outs in seconds; 0 or less means 30.
    int timeoutSeconds = 0;
    std::stop_token stop;
    std::size_t maxBodyBytes = kMaxBodyBytes;
};

// One call of HttpClient::sendForm.
struct FormRequest {
    std::string url;
    HttpMethod method = HttpMethod::Get; // PUT is sent as GET
    std::string bodyText;                // as in HttpRequest
    std::string bodyBytes;
    std::string headers;
    std::stop_token stop;
};
