#pragma once

#include "web/HttpError.h"
#include "web/HttpRequest.h"

#include <curl/curl.h>

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

// What one transfer is asked to do.
struct TransferSpec {
    std::string url;
    std::string verb = "GET"; // sent as given; HEAD reads no body
    std::string body;         // sent when not empty
    std::string headers;      // "Name: value" lines separated by "\r\n", see HeaderBlock::lines
    bool followRedirects = true;
    // The stack's own cookie memory, alive for this transfer only: cookies set by one redirect
    // hop go with the next.
    bool cookieEngine = false;
    long connectTimeoutMs = 0; // resolve and connect; 0 leaves the stack's default
    long idleTimeoutMs = 0;    // longest silence once connected; 0 waits for ever
    std::size_t maxBodyBytes = kMaxBodyBytes;
    std::stop_token stop;
};

struct TransferResult {
    HttpError error = HttpError::None;
    std::string bytes;      // the body of the last response, as far as it was read
    std::string rawHeaders; // its status line and header lines, see ResponseHeaders::normalise
    std::string statusLine;
    std::string finalUrl;
    bool answered = false; // the last response's header block arrived whole
};

// One HTTP(S) exchange on libcurl, from URL check to the last byte. Certificates are always
// verified, no proxy is used, only http and https are spoken (also on redirects), and the
// transfer aborts at once when its stop token is triggered.
class CurlTransfer {
public:
    explicit CurlTransfer(TransferSpec spec);
    TransferResult run();

    // The URL as the transfer sends it (spaces and non-ASCII bytes percent-encoded, an empty
    // path made "/"); nullopt unless it splits into an http(s) scheme, a host, a port and a path.
    static std::optional<std::string> normaliseUrl(std::string_view url);

private:
    using Clock = std::chrono::steady_clock;

    static std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* self);
    static std::size_t onBody(char* data, std::size_t size, std::size_t count, void* self);
    static int onProgress(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                          curl_off_t ulNow);
    static int onConnected(void* self, char* ip, char* localIp, int remotePort, int localPort);

    bool setRequest(CURL* easy, const std::string& url);
    HttpError configure(CURL* easy, const std::string& url, curl_slist* headers);
    HttpError perform(CURL* easy);
    HttpError failureOf(CURLcode code) const;
    bool isFinalResponse() const;
    bool idleTooLong() const;
    long pollMs() const;
    void headerLine(std::string_view line);

    TransferSpec m_spec;
    TransferResult m_result;
    Clock::time_point m_lastActivity;
    bool m_connected = false;
    bool m_capped = false;
    bool m_timedOut = false;
    curl_off_t m_transferred = 0;
};
