#include "web/SystemCookies.h"

namespace SystemCookies {

// The HTTP facilities keep no cookies between calls, and no embedded browser shares a cookie
// store with them yet, so there is nothing to clear. Once the browser windows land, this clears
// their profile's cookies for the domain.
void clear(std::string_view /*domain*/) {}

} // namespace SystemCookies
