#include "web/HttpClient.h"

#include "web/Charset.h"
#include "web/CookieJar.h"
#include "web/CurlTransfer.h"
#include "web/HeaderBlock.h"
#include "web/RequestObject.h"
#include "web/ResponseHeaders.h"

#include "text/TextUtil.h"

#include <array>
#include <utility>

namespace HttpClient {
namespace {

using Header = std::pair<std::string_view, std::string_view>;

constexpr std::string_view kFormType = "application/x-www-form-urlencoded";
constexpr std::string_view kOldAgent = "Mozilla/4.0 (compatible; MSIE 9.0; Windows NT 6.1)";

constexpr std::array<Header, 6> kSendDefaults{{
    {"User-Agent", "Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0)"},
    {"Accept", "text/html, application/xhtml+xml, */*"},
    {"Accept-Encoding", "gbk, GB2312"},
    {"Accept-Language", "zh-cn"},
    {"Content-Type", kFormType},
    {"Cache-Control", "no-cache"},
}};

constexpr long kSendDefaultMs = 30000;
constexpr long kObjectDefaultMs = 15000;
constexpr long kFormMs = 30000;
constexpr long kFinalUrlDefaultMs = 30000;

long secondsToMs(int seconds, long fallbackMs)
{
    return seconds > 0 ? static_cast<long>(seconds) * 1000 : fallbackMs;
}

std::string verbOf(HttpMethod method)
{
    switch (method) {
    case HttpMethod::Post:
        return "POST";
    case HttpMethod::Head:
        return "HEAD";
    case HttpMethod::Put:
        return "PUT";
    case HttpMethod::Get:
        break;
    }
    return "GET";
}

std::string bodyOf(const std::string& text, const std::string& bytes)
{
    return bytes.empty() ? TextUtil::utf8ToGbk(text) : bytes;
}

HttpResponse answerOf(TransferResult&& result)
{
    HttpResponse answer;
    answer.error = result.error;
    answer.bytes = std::move(result.bytes);
    answer.rawHeaders = std::move(result.rawHeaders);
    answer.newCookies = ResponseHeaders::cookies(answer.rawHeaders);
    answer.location = ResponseHeaders::location(answer.rawHeaders);
    answer.statusCode = ResponseHeaders::statusCode(result.statusLine);
    answer.status =
        answer.ok() ? ResponseHeaders::status(result.statusLine) : std::string(httpErrorText(answer.error));
    answer.finalUrl = std::move(result.finalUrl);
    return answer;
}

} // namespace

HttpResponse send(const HttpRequest& request)
{
    HeaderBlock headers(request.headers);
    for (const auto& [name, value] : kSendDefaults) {
        headers.addDefault(name, value);
    }
    if (request.cookieStore != nullptr && !request.cookieStore->empty()) {
        headers.addDefault("Cookie", *request.cookieStore);
    }
    const long timeoutMs = secondsToMs(request.timeoutSeconds, kSendDefaultMs);
    TransferSpec spec;
    spec.url = request.url;
    spec.verb = verbOf(request.method);
    spec.body = bodyOf(request.bodyText, request.bodyBytes);
    spec.headers = headers.text();
    spec.followRedirects = request.followRedirects;
    spec.cookieEngine = request.cookieStore != nullptr;
    spec.connectTimeoutMs = timeoutMs;
    spec.idleTimeoutMs = timeoutMs;
    spec.maxBodyBytes = request.maxBodyBytes;
    spec.stop = request.stop;
    TransferResult result = CurlTransfer(std::move(spec)).run();
    const bool answered = result.answered;
    HttpResponse answer = answerOf(std::move(result));
    if (answer.ok() || answer.error == HttpError::ReadFailed) {
        answer.text =
            Charset::decodeBody(answer.bytes, ResponseHeaders::value(answer.rawHeaders, "Content-Type"));
    }
    if (request.cookieStore != nullptr && answered) {
        CookieJar::merge(*request.cookieStore, answer.newCookies);
    }
    return answer;
}

HttpResponse sendObject(std::string_view url, int timeoutSeconds, std::stop_token stop)
{
    HeaderBlock headers("Accept: */*");
    headers.addDefault("Referer", url);
    headers.addDefault("Accept-Language", "zh-cn");
    headers.addDefault("User-Agent", kOldAgent);
    headers.addDefault("Content-Type", kFormType);
    const long timeoutMs = secondsToMs(timeoutSeconds, kObjectDefaultMs);
    TransferSpec spec;
    spec.url = std::string(url);
    spec.headers = headers.text();
    spec.cookieEngine = true;
    spec.connectTimeoutMs = timeoutMs;
    spec.idleTimeoutMs = timeoutMs;
    spec.stop = std::move(stop);
    HttpResponse answer = answerOf(CurlTransfer(std::move(spec)).run());
    if (!answer.ok()) {
        answer.bytes.clear();
    }
    return answer;
}

HttpResponse sendForm(const FormRequest& request)
{
    HeaderBlock headers(request.headers.empty() ? std::string_view("Accept: */*") : request.headers);
    headers.addDefault("Accept", "*/*");
    headers.addDefault("Referer", request.url);
    headers.addDefault("Accept-Language", "zh-cn");
    headers.addDefault("Content-Type", kFormType);
    headers.addDefault("User-Agent", kOldAgent);
    const bool post = request.method == HttpMethod::Post;
    TransferSpec spec;
    spec.url = request.url;
    spec.verb = request.method == HttpMethod::Head ? "HEAD" : (post ? "POST" : "GET");
    spec.body = post ? bodyOf(request.bodyText, request.bodyBytes) : std::string();
    spec.headers = headers.text();
    spec.connectTimeoutMs = kFormMs;
    spec.idleTimeoutMs = kFormMs;
    spec.stop = request.stop;
    return answerOf(CurlTransfer(std::move(spec)).run());
}

HttpResponse finalUrl(std::string_view url, std::string_view referer, int timeoutMs, std::stop_token stop)
{
    HeaderBlock headers("");
    headers.addDefault("Referer", referer);
    headers.addDefault("User-Agent", RequestObject::kDefaultAgent);
    headers.addDefault("Accept", "*/*");
    const long ms = timeoutMs > 0 ? timeoutMs : kFinalUrlDefaultMs;
    TransferSpec spec;
    spec.url = std::string(url);
    spec.headers = headers.text();
    spec.cookieEngine = true;
    spec.connectTimeoutMs = ms;
    spec.idleTimeoutMs = ms;
    spec.stop = std::move(stop);
    HttpResponse answer = answerOf(CurlTransfer(std::move(spec)).run());
    if (!answer.ok()) {
        answer.finalUrl.clear();
    }
    return answer;
}

} // namespace HttpClient
