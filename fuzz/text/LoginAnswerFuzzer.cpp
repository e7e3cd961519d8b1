#include "text/LoginAnswer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace {

void check(bool ok)
{
    if (!ok) {
        std::abort();
    }
}

bool holds(std::string_view text, std::string_view part)
{
    return part.empty() || text.find(part) != std::string_view::npos;
}

} // namespace

// Input, read as a whole: any answer a helper (or anyone writing into the mailbox) may leave; every
// field found is a piece of it. Split at NULs into nick, cookies and token: written and read back,
// the fields come back as they were whenever none holds its own closing marker.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const LoginAnswer::Fields read = LoginAnswer::read(input);
    check(holds(input, read.nick) && holds(input, read.cookies) && holds(input, read.token));

    const std::size_t first = input.find('\0');
    const std::size_t second = first == std::string_view::npos ? first : input.find('\0', first + 1);
    if (second == std::string_view::npos) {
        return 0;
    }
    const std::string_view nick = input.substr(0, first);
    const std::string_view cookies = input.substr(first + 1, second - first - 1);
    const std::string token(input.substr(second + 1));
    if (nick.find("]yhm") != std::string_view::npos || cookies.find("]cookies") != std::string_view::npos ||
        token.find("]tb_token") != std::string::npos) {
        return 0;
    }
    const LoginAnswer::Fields back = LoginAnswer::read(LoginAnswer::write(nick, cookies, token));
    check(back.nick == nick && back.cookies == cookies && back.token == token);
    const LoginAnswer::Fields noToken = LoginAnswer::read(LoginAnswer::write(nick, cookies, std::nullopt));
    check(noToken.nick == nick && noToken.cookies == cookies && noToken.token.empty());
    return 0;
}
