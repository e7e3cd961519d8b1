#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a login helper answers through its mailbox: "yhm[" nick "]yhm", "cookies[" cookie text
// "]cookies" and, for the alliance, "tb_token[" token "]tb_token", in that order.
namespace LoginAnswer {

struct Fields {
    std::string nick;
    std::string cookies;
    std::string token;
};

// Each field is looked for after the one before it, so a nick that happens to hold "cookies["
// does not stand for the cookies. A missing field is "".
Fields read(std::string_view payload);

std::string write(std::string_view nick, std::string_view cookies, const std::optional<std::string>& token);

} // namespace LoginAnswer
