#include "text/TextUtil.h"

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

} // namespace

// Input: start marker, NUL, end marker, NUL, text. Every piece must come from the text, be
// trimmed and non-empty, and wrapping the pieces must not change which ones are found.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view start = input.substr(0, first);
    const std::string_view end = input.substr(first + 1, second - first - 1);
    const std::string_view text = input.substr(second + 1);

    const auto pieces = TextUtil::allBetween(text, start, end);
    for (const auto& piece : pieces) {
        check(!piece.empty() && piece.front() != ' ' && piece.back() != ' ');
        check(text.find(piece) != std::string_view::npos);
    }
    const auto wrapped = TextUtil::allBetween(text, start, end, "<", ">");
    check(wrapped.size() >= pieces.size());
    std::size_t next = 0;
    for (const auto& item : wrapped) {
        check(item.size() >= 2 && item.front() == '<' && item.back() == '>');
        const std::string inner = item.substr(1, item.size() - 2);
        if (!inner.empty()) {
            check(next < pieces.size() && pieces[next] == inner);
            ++next;
        }
    }
    check(next == pieces.size());
    return 0;
}
