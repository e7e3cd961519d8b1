#include "fakes/FakeTaobaoLogin.h"

#include "text/TextUtil.h"

#include <cstdio>
#include <vector>

FakeTaobaoLogin::FakeTaobaoLogin()
    : m_login(m_fake, [this] {
          std::lock_guard lock(m_mutex);
          return std::vector<std::string>{m_sessionPair + "; Path=/; HttpOnly",
                                          "unb=2200000001; Path=/; HttpOnly",
                                          "tracknick=" + cookieForm(m_nick) + "; Path=/"};
      })
{
    m_fake.server().Get("/", [this](const httplib::Request& req, httplib::Response& res) {
        const bool in = loggedIn(req);
        std::lock_guard lock(m_mutex);
        res.set_content(
            "<html><head><title>淘宝网 - 淘！我喜欢</title></head><body><div class=\"site-nav-user\">" +
                (in ? "<a class=\"site-nav-login-info-nick\">" + m_nick + "</a>"
                    : std::string("<a href=\"") + FakeLoginPages::kFormPath + "\">亲，请登录</a>") +
                "</div></body></html>",
            "text/html;charset=utf-8");
    });
}

void FakeTaobaoLogin::setNick(std::string nick)
{
    std::lock_guard lock(m_mutex);
    m_nick = std::move(nick);
}

void FakeTaobaoLogin::setSessionPair(std::string pair)
{
    std::lock_guard lock(m_mutex);
    m_sessionPair = std::move(pair);
}

std::string FakeTaobaoLogin::sessionPair() const
{
    std::lock_guard lock(m_mutex);
    return m_sessionPair;
}

bool FakeTaobaoLogin::loggedIn(const httplib::Request& req) const
{
    std::lock_guard lock(m_mutex);
    return req.get_header_value("Cookie").find(m_sessionPair) != std::string::npos;
}

std::string FakeTaobaoLogin::cookieForm(const std::string& nick)
{
    std::string out;
    for (const std::string& piece : TextUtil::splitChars(nick)) {
        const auto lead = static_cast<unsigned char>(piece.front());
        if (piece.size() == 1 &&
            ((lead >= '0' && lead <= '9') || ((lead | 0x20) >= 'a' && (lead | 0x20) <= 'z'))) {
            out += piece;
            continue;
        }
        if (piece.size() == 1 || piece.size() == 4) {
            out += TextUtil::percentEncodeAll(piece);
            continue;
        }
        // A character of the basic plane as \uXXXX, its backslash percent-encoded.
        const auto next = [&](std::size_t i) {
            return static_cast<char32_t>(static_cast<unsigned char>(piece[i]) & 0x3F);
        };
        const char32_t code = piece.size() == 2 ? ((lead & 0x1F) << 6) | next(1)
                                                : ((lead & 0x0F) << 12) | (next(1) << 6) | next(2);
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "%04X", static_cast<unsigned>(code));
        out += "%5Cu" + std::string(escaped);
    }
    return out;
}
