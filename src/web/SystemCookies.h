#pragma once

#include <string_view>

// The cookie store shared with the program's embedded browser windows.
namespace SystemCookies {

// Forgets every cookie the shared store holds for the domain, HttpOnly ones included.
void clear(std::string_view domain);

} // namespace SystemCookies
