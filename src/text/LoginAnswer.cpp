#include "text/LoginAnswer.h"

namespace LoginAnswer {

namespace {

constexpr std::string_view kNickStart = "yhm[";
constexpr std::string_view kNickEnd = "]yhm";
constexpr std::string_view kCookiesStart = "cookies[";
constexpr std::string_view kCookiesEnd = "]cookies";
constexpr std::string_view kTokenStart = "tb_token[";
constexpr std::string_view kTokenEnd = "]tb_token";

// The text between start and end, looked for from `from`; moves `from` past the end marker when
// the field is whole, and leaves it where it was when not.
std::string field(std::string_view payload, std::size_t& from, std::string_view start, std::string_view end)
{
    const std::size_t open = payload.find(start, from);
    if (open == std::string_view::npos) {
        return {};
    }
    const std::size_t begin = open + start.size();
    const std::size_t close = payload.find(end, begin);
    if (close == std::string_view::npos) {
        return {};
    }
    from = close + end.size();
    return std::string(payload.substr(begin, close - begin));
}

} // namespace

Fields read(std::string_view payload)
{
    Fields fields;
    std::size_t from = 0;
    fields.nick = field(payload, from, kNickStart, kNickEnd);
    fields.cookies = field(payload, from, kCookiesStart, kCookiesEnd);
    fields.token = field(payload, from, kTokenStart, kTokenEnd);
    return fields;
}

std::string write(std::string_view nick, std::string_view cookies, const std::optional<std::string>& token)
{
    std::string out;
    out.append(kNickStart).append(nick).append(kNickEnd);
    out.append(kCookiesStart).append(cookies).append(kCookiesEnd);
    if (token) {
        out.append(kTokenStart).append(*token).append(kTokenEnd);
    }
    return out;
}

} // namespace LoginAnswer
