#pragma once

#include "web/CurlTransfer.h"
#include "web/HttpError.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A request driven step by step by a caller that sets each header itself: open, set headers,
// time-outs and options, send, then read whatever it needs. send() is synchronous. Like the
// other facilities it verifies certificates, uses no proxy, keeps cookies across redirect hops
// of one send, and gives up at once when the stop token given at construction is triggered.
class RequestObject {
public:
    // The agent sent when the caller sets none.
    static constexpr std::string_view kDefaultAgent =
        "Mozilla/4.0 (compatible; Win32; WinHttp.WinHttpRequest.5)";
    // The option numbers setOption() and option() understand.
    enum Option : int {
        UserAgentString = 0, // text
        Url = 1,             // read only: the URL opened, after send the URL of the last response
        EnableRedirects = 6, // "true" / "false" (also 1, -1, 0); on by default
    };

    explicit RequestObject(std::stop_token stop = {});

    // Starts a new request; a URL that does not begin with "http" gets "http://" in front. An empty
    // method is GET. False (error BadUrl) when the URL cannot be used.
    bool open(std::string_view method, std::string_view url);
    bool open(std::string_view url) { return open("GET", url); }
    // Adds the header, replacing one of the same name; false for a name or value that cannot be a
    // header (a line break, a colon in the name).
    bool setRequestHeader(std::string_view name, std::string_view value);
    // Milliseconds; 0 or less lifts that limit. Resolving counts as connecting.
    void setTimeouts(int resolveMs, int connectMs, int sendMs, int receiveMs);
    bool setOption(int number, std::string_view value);
    std::string option(int number) const;

    // Sends the request with body (sent as it is) and reads the whole answer. False on any
    // failure; error() tells which.
    bool send(std::string_view body = {});
    // Whether a response arrived; send() has already waited for it.
    bool waitForResponse(int seconds = -1) const;

    int status() const; // 0 without a response
    std::string statusText() const;
    std::string responseText() const; // decoded to UTF-8
    const std::string& responseBody() const { return m_response.bytes; }
    // The header lines without the status line, each ended by "\r\n", "Set-Cookie" normalised.
    std::string allResponseHeaders() const;
    std::string responseHeader(std::string_view name) const;
    std::string responseCookie(std::string_view name) const;
    std::string setCookieLines() const;

    HttpError error() const { return m_response.error; }

private:
    std::stop_token m_stop;
    std::string m_verb = "GET";
    std::string m_url;
    std::vector<std::pair<std::string, std::string>> m_headers;
    std::string m_userAgent{kDefaultAgent};
    bool m_followRedirects = true;
    long m_connectMs = 60000;
    long m_idleMs = 30000;
    TransferResult m_response;
};
