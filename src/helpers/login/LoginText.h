#pragma once

#include <istream>
#include <optional>
#include <string>
#include <string_view>

// The texts of a login: what comes in on standard input, the nick as a page or a cookie writes
// it, and the answer the program reads.
namespace LoginText {

// What the program writes on standard input for an automatic login, one line each. Never shown,
// logged or written anywhere.
struct Credentials {
    std::string account;
    std::string password;
    std::string captchaAccount;
    std::string captchaPassword;
};
Credentials readCredentials(std::istream& in);

// A nick as pages and cookies carry it: percent-encoded, with \uXXXX escapes or HTML entities.
std::string readableNick(std::string_view raw);

// The answer: "yhm[" nick "]yhm", "cookies[" cookie text "]cookies" and, for the alliance,
// "tb_token[" token "]tb_token".
std::string payload(std::string_view nick, std::string_view cookies, const std::optional<std::string>& token);

} // namespace LoginText
