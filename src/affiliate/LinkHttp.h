#pragma once

#include "web/HttpRequest.h"
#include "web/HttpResponse.h"

#include <functional>
#include <stop_token>
#include <string_view>

// The two kinds of request link resolution makes, as HttpClient::send and HttpClient::finalUrl
// define them. network() is the real thing; tests, the fuzzer and the sandbox put a fake network
// behind the same calls.
struct LinkHttp {
    using Send = std::function<HttpResponse(const HttpRequest&)>;
    using FinalUrl = std::function<HttpResponse(std::string_view url, std::string_view referer, int timeoutMs,
                                                std::stop_token)>;

    Send send;
    FinalUrl finalUrl;

    static LinkHttp network();
};
