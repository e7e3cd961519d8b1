#include "affiliate/LinkHttp.h"

#include "web/HttpClient.h"

LinkHttp LinkHttp::network()
{
    return {[](const HttpRequest& request) { return HttpClient::send(request); },
            [](std::string_view url, std::string_view referer, int timeoutMs, std::stop_token stop) {
                return HttpClient::finalUrl(url, referer, timeoutMs, std::move(stop));
            }};
}
