#pragma once

#include <string>
#include <string_view>

// The numbered failures of a web request. The number is the start of the error text that
// callers log or show; 706 and 707 are not used.
enum class HttpError {
    None = 0,
    NoHttpService = 700,
    BadUrl = 701,
    SessionFailed = 702,
    ConnectionFailed = 703,
    RequestFailed = 704,
    TimeoutsFailed = 705,
    CookiesOffFailed = 708,
    RedirectsOffFailed = 709,
    HeadersFailed = 710,
    SendFailed = 711,
    NoAnswer = 712,
    ReadFailed = 713,
    // The run that made the request was stopped and the transfer abandoned.
    Cancelled = 714,
};

// "712 服务器未响应!" and so on; "" for None.
std::string_view httpErrorText(HttpError error);

// The log line for a request to service that failed: "淘宝联盟请求失败：712 服务器未响应!". ""
// for None and for Cancelled, as a stopped run is no failure of the service.
std::string httpFailureLine(std::string_view service, HttpError error);
