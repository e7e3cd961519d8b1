#include "helpers/login/LoginText.h"
#include "helpers/login/SessionCookies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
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

// The texts the login helper takes from outside: a nick as a page or cookie writes it, its
// standard input, and cookies as the browser's store reports them (one "name=value;domain" a
// line). A nick never grows by decoding, and the cookie text holds each kept name once.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    check(LoginText::readableNick(input).size() <= input.size());

    std::istringstream lines(input);
    const LoginText::Credentials credentials = LoginText::readCredentials(lines);
    check(credentials.account.size() <= input.size());

    SessionCookies cookies({"alimama.com", "127.0.0.1"});
    std::istringstream cookieLines(input);
    std::string line;
    while (std::getline(cookieLines, line)) {
        const std::size_t eq = line.find('=');
        const std::size_t semicolon = line.find(';', eq == std::string::npos ? 0 : eq);
        if (eq == std::string::npos || semicolon == std::string::npos) {
            continue;
        }
        cookies.add(
            {line.substr(0, eq), line.substr(eq + 1, semicolon - eq - 1), line.substr(semicolon + 1), "/"});
    }
    const std::string text = cookies.text();
    check(text.size() <= input.size() * 2 + 2);
    return 0;
}
