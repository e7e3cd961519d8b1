#include "helpers/login/LoginText.h"

#include "text/LoginAnswer.h"
#include "text/TextUtil.h"

#include <array>
#include <utility>

namespace LoginText {

namespace {

std::string withoutCarriageReturn(std::string line)
{
    if (!line.empty() && line.back() == '\r') {
        line.pop_back();
    }
    return line;
}

void appendUtf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// "\u5e97" becomes the character; surrogates and broken escapes stay as they are.
std::string unescapeUnicode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 5 < text.size() && (text[i + 1] == 'u' || text[i + 1] == 'U')) {
            char32_t code = 0;
            bool ok = true;
            for (std::size_t k = 2; k < 6; ++k) {
                const int v = TextUtil::hexDigitValue(text[i + k]);
                ok = ok && v >= 0;
                code = code * 16 + static_cast<char32_t>(v < 0 ? 0 : v);
            }
            if (ok && (code < 0xD800 || code > 0xDFFF)) {
                appendUtf8(out, code);
                i += 5;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

std::string decodeEntities(std::string text)
{
    constexpr std::array<std::pair<std::string_view, std::string_view>, 5> kEntities = {{
        {"&lt;", "<"},
        {"&gt;", ">"},
        {"&quot;", "\""},
        {"&#39;", "'"},
        {"&amp;", "&"},
    }};
    for (const auto& [entity, character] : kEntities) {
        for (std::size_t at = text.find(entity); at != std::string::npos; at = text.find(entity, at + 1)) {
            text.replace(at, entity.size(), character);
        }
    }
    return text;
}

std::string trimmed(std::string_view text)
{
    const std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) {
        return {};
    }
    return std::string(text.substr(start, text.find_last_not_of(" \t\r\n") - start + 1));
}

} // namespace

Credentials readCredentials(std::istream& in)
{
    Credentials c;
    std::string* fields[] = {&c.account, &c.password, &c.captchaAccount, &c.captchaPassword};
    for (std::string* field : fields) {
        std::string line;
        if (!std::getline(in, line)) {
            break;
        }
        *field = withoutCarriageReturn(std::move(line));
    }
    return c;
}

std::string readableNick(std::string_view raw)
{
    return trimmed(decodeEntities(unescapeUnicode(TextUtil::percentDecode(raw))));
}

std::string payload(std::string_view nick, std::string_view cookies, const std::optional<std::string>& token)
{
    return LoginAnswer::write(nick, cookies, token);
}

} // namespace LoginText
