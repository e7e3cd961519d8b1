#include "web/CookieJar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

// Input: the store, a line break, the cookies of a response. Merging the same cookies twice
// changes nothing, no removed cookie survives, and every pair is a clean "name=value" piece.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const auto split = input.find('\n');
    std::string store(input.substr(0, split));
    const std::string_view fresh =
        split == std::string_view::npos ? std::string_view{} : input.substr(split + 1);

    const std::string merged = CookieJar::merge(store, fresh);
    if (store != merged || CookieJar::merge(store, fresh) != merged) {
        std::abort();
    }
    std::string_view rest = merged;
    while (!rest.empty()) {
        const auto end = rest.find("; ");
        const std::string_view pair = rest.substr(0, end);
        if (pair.empty() || pair.find_first_of("; ") != std::string_view::npos ||
            pair.ends_with("=deleted")) {
            std::abort();
        }
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
    }
    return 0;
}
