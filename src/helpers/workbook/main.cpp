// The workbook reading helper: xuediao-workbook <file> <cpu seconds> <memory bytes>. Started by
// the program for every workbook it reads; writes the encoded result to its standard output.
// Exit status: 0 once the whole answer is written, 1 when it could not be, 2 for a wrong call.
#include "platform/freexl/FreexlRead.h"

#include <charconv>
#include <cstddef>
#include <cstdio>
#include <optional>
#include <string_view>
#include <system_error>
#include <type_traits>

#include <unistd.h>

namespace {

template <typename Number> std::optional<Number> number(std::string_view text)
{
    Number value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    if constexpr (std::is_signed_v<Number>) {
        if (value < 0) {
            return std::nullopt;
        }
    }
    return value;
}

} // namespace

int main(int argc, char** argv)
{
    const auto seconds = argc == 4 ? number<int>(argv[2]) : std::nullopt;
    const auto memory = argc == 4 ? number<std::size_t>(argv[3]) : std::nullopt;
    if (!seconds || !memory) {
        std::fputs("usage: xuediao-workbook <file> <cpu seconds> <memory bytes>\n", stderr);
        return 2;
    }
    return FreexlRead::serve(argv[1], *seconds, *memory, STDOUT_FILENO);
}
