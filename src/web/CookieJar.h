#pragma once

#include <string>
#include <string_view>

// A web session's cookies are kept by its owner as one cookie text: name=value pairs joined by
// "; ". A pair whose value is "deleted" is a cookie the server removed.
namespace CookieJar {

// The store after a response that set newCookies: the new pairs in their order, then every old
// pair whose name none of them has; pairs ending in "=deleted" dropped, identical pairs kept
// once; spaces removed. The result is also written back to store.
std::string merge(std::string& store, std::string_view newCookies);

} // namespace CookieJar
