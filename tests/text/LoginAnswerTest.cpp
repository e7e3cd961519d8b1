#include "text/LoginAnswer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(LoginAnswerTest, ReadsEachFieldAfterTheOneBefore)
{
    const struct {
        std::string payload;
        std::string nick, cookies, token;
    } cases[] = {
        {"yhm[联盟号]yhmcookies[a=1; b=2]cookiestb_token[tok]tb_token", "联盟号", "a=1; b=2", "tok"},
        {"yhm[手淘号]yhmcookies[unb=9]cookies", "手淘号", "unb=9", ""},
        // A nick that holds a marker of a later field does not stand for that field.
        {"yhm[my cookies[x]cookies]yhmcookies[unb=9]cookies", "my cookies[x]cookies", "unb=9", ""},
        // A login that failed names nobody; the cookies are still read.
        {"yhm[]yhmcookies[c=1]cookies", "", "c=1", ""},
        {"cookies[c=1]cookies", "", "c=1", ""},
        // An answer cut short keeps what is whole.
        {"yhm[号]yhmcookies[c=1", "号", "", ""},
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const LoginAnswer::Fields fields = LoginAnswer::read(c.payload);
        EXPECT_EQ(fields.nick, c.nick) << c.payload;
        EXPECT_EQ(fields.cookies, c.cookies) << c.payload;
        EXPECT_EQ(fields.token, c.token) << c.payload;
    }
}

} // namespace
