#pragma once

#include "web/HttpError.h"

#include <string>

// The answer to one request. Which fields a facility fills is documented with it; status and
// error are always set.
struct HttpResponse {
    std::string text;  // the body decoded to UTF-8 (HttpClient::send)
    std::string bytes; // the body as received
    // Status line and header lines of the last response, each ended by "\r\n", the header name
    // Set-Cookie written "Set-Cookie" whatever its letter case.
    std::string rawHeaders;
    std::string newCookies; // the cookies this response set, "a=1; b=2"
    std::string location;   // the value of its "Location: " header, if any
    // "200 OK" (status code and reason phrase) or the numbered error text.
    std::string status;
    int statusCode = 0;
    std::string finalUrl; // the URL of the last response after redirects
    HttpError error = HttpError::None;

    bool ok() const { return error == HttpError::None; }
    bool cancelled() const { return error == HttpError::Cancelled; }
};
