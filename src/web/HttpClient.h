#pragma once

#include "web/HttpRequest.h"
#include "web/HttpResponse.h"

#include <stop_token>
#include <string_view>

// The request shapes the program's callers use, each with its own default headers. Every call
// is synchronous and self-contained (its own connection, nothing shared), so workers call them
// at once without locks; none throws. A triggered stop token abandons the transfer at once and
// the answer's error is HttpError::Cancelled.
namespace HttpClient {

// A general request. Headers the caller does not name are added: User-Agent (an IE 9 string),
// Accept, Accept-Encoding, Accept-Language, the form Content-Type, Cache-Control, and Cookie from
// the store when it is not empty. Fills every field of the answer; on a failure before the
// answer's header, text and bytes are empty and status holds the error text. With a store, the
// stack keeps cookies across redirect hops and the store takes in the last response's cookies.
HttpResponse send(const HttpRequest& request);

// A download (pictures): GET with redirects followed, timeoutSeconds (0 or less: 15) for each of
// resolve, connect, send and receive. Fills bytes, status and the header fields; bytes are empty
// on any failure, a body cut short included.
HttpResponse sendObject(std::string_view url, int timeoutSeconds = 0, std::stop_token stop = {});

// A form or multipart POST (or a GET) with fixed defaults and no cookies; redirects followed, 30
// seconds for each time-out. Fills bytes, rawHeaders, newCookies, location and status.
HttpResponse sendForm(const FormRequest& request);

// Link resolution: GET with redirects followed and the single extra header "Referer: " +
// referer, timeoutMs (0 or less: 30000) for each time-out. The answer's finalUrl is the URL of
// the last response, "" when the request failed.
HttpResponse finalUrl(std::string_view url, std::string_view referer, int timeoutMs,
                      std::stop_token stop = {});

} // namespace HttpClient
