#pragma once

#include <functional>
#include <string>

// One HTTP GET of a picture or QR-code URL: the answer's body, empty when the request failed or
// the server sent nothing. timeoutMs 0 means the HTTP client's default time-out.
using PictureFetcher = std::function<std::string(const std::string& url, int timeoutMs)>;
