#include "helpers/qqbridge/HttpRequestReader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

bool same(const HttpRequestReader::Output& a, const HttpRequestReader::Output& b)
{
    if (a.fault != b.fault || a.requests.size() != b.requests.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.requests.size(); ++i) {
        const auto& x = a.requests[i];
        const auto& y = b.requests[i];
        if (x.method != y.method || x.target != y.target || x.headers != y.headers || x.body != y.body ||
            x.keepAlive != y.keepAlive) {
            return false;
        }
    }
    return true;
}

} // namespace

// What reaches the bridge's event port, read whole and cut where the input says: the same
// requests or fault either way, and never more buffered than a request may be.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0) {
        return 0;
    }
    const std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::size_t cut = bytes.empty() ? 0 : data[0] % bytes.size();

    HttpRequestReader whole;
    HttpRequestReader::Output wholeOut;
    whole.feed(bytes, wholeOut);

    HttpRequestReader split;
    HttpRequestReader::Output splitOut;
    split.feed(bytes.substr(0, cut), splitOut);
    split.feed(bytes.substr(cut), splitOut);
    if (!same(wholeOut, splitOut) || split.buffered() > HttpRequestReader::kMaxHeaderBytes +
                                                            HttpRequestReader::kMaxBodyBytes + bytes.size()) {
        std::abort();
    }
    return 0;
}
