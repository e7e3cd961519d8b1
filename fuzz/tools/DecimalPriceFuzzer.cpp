#include "tools/DecimalPrice.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

// "-"? digits, then "." and one or two digits, the last never 0.
bool plainDecimal(std::string_view text)
{
    if (text.starts_with('-')) {
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    if (whole.empty() || whole.find_first_not_of("0123456789") != std::string_view::npos) {
        return false;
    }
    if (point == std::string_view::npos) {
        return true;
    }
    const std::string_view cents = text.substr(point + 1);
    return !cents.empty() && cents.size() <= 2 &&
           cents.find_first_not_of("0123456789") == std::string_view::npos && !cents.ends_with('0');
}

} // namespace

// Input: two prices as a deal's answer or a pasted text writes them, split at the first NUL.
// Their difference is a plain decimal of at most two places, zero for a price minus itself, and
// the same with the sign turned when the two change places.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = std::min(input.find('\0'), input.size());
    const std::string_view a = input.substr(0, split);
    const std::string_view b = input.substr(std::min(split + 1, input.size()));
    const std::string forward = DecimalPrice::difference(a, b);
    const std::string backward = DecimalPrice::difference(b, a);
    check(plainDecimal(forward));
    check(DecimalPrice::difference(a, a) == "0");
    check(forward == "0"
              ? backward == "0"
              : (forward.starts_with('-') ? forward.substr(1) == backward : "-" + forward == backward));
    return 0;
}
