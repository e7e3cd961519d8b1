#include "fakes/FakeH5Gateway.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr const char* kKey = "12574478";
constexpr const char* kSendPath = "/h5/mtop.taobao.chatting.group.sendmessage/1.0/";
constexpr const char* kApi = "mtop.taobao.chatting.group.sendmessage";

// Calls made by hand, the way a browser's H5 library makes them, so the fake is checked apart
// from the program's own client.
struct Caller {
    explicit Caller(FakeH5Gateway& fake) : gateway(fake) {}

    std::string call(const std::string& data, const std::string& key = kKey)
    {
        const std::string t = "1514764800000";
        const std::string sign = TextUtil::md5Hex(token + "&" + t + "&" + key + "&" + data);
        const std::string target = std::string(kSendPath) + "?jsv=2.3.26&appKey=" + kKey + "&t=" + t +
                                   "&sign=" + sign + "&api=" + kApi +
                                   "&callback=cb&data=" + TextUtil::urlEncode(data);
        const auto res = client.Get(target, {{"Cookie", cookies}});
        if (!res)
            return "no answer";
        if (res->has_header("Set-Cookie")) {
            const std::string tk = res->get_header_value("Set-Cookie", 0);
            token = TextUtil::between(tk, "_m_h5_tk=", "_");
            enc = TextUtil::between(res->get_header_value("Set-Cookie", 1), "_m_h5_tk_enc=", ";");
        }
        return TextUtil::between(res->body, "\"ret\":[\"", "\"]");
    }

    FakeH5Gateway& gateway;
    httplib::Client client{"127.0.0.1", gateway.fake().port()};
    std::string cookies = gateway.loginCookies();
    std::string token;
    std::string enc;
};

TEST(FakeH5Gateway, ChecksTokenSignatureLoginAndDataAsTheGatewayDoes)
{
    FakeH5Gateway gateway(kKey);
    gateway.addGroup("300", "群");
    ASSERT_TRUE(gateway.start());
    Caller caller(gateway);
    const std::string text = R"({"groupIds":"300","text":"%E4%BD%A0%E5%A5%BD","type":"T"})";

    EXPECT_EQ(caller.call(text), "FAIL_SYS_TOKEN_EMPTY::令牌为空");
    const std::string login = caller.cookies;
    // The token counts only together with its enc cookie, within the login it was handed to.
    const std::string tokenPair = ";_m_h5_tk=" + caller.token + "_1;_m_h5_tk_enc=" + caller.enc;
    const std::string otherLogin =
        "cookie2=h5-session-9;_m_h5_tk=" + caller.token + "_1;_m_h5_tk_enc=" + caller.enc;
    for (const std::string& cookies :
         {login + ";_m_h5_tk=" + caller.token + "_1",
          login + ";_m_h5_tk=" + caller.token + "_1;_m_h5_tk_enc=0" + caller.enc, otherLogin}) {
        Caller other(gateway);
        other.cookies = cookies;
        other.token = caller.token;
        EXPECT_EQ(other.call(text), "FAIL_SYS_TOKEN_EXOIRED::令牌过期") << cookies;
    }
    caller.cookies = login + tokenPair;
    EXPECT_EQ(caller.call(text), "SUCCESS::调用成功");
    EXPECT_EQ(caller.call(text, "99999999"), "FAIL_SYS_ILLEGAL_ACCESS::非法请求");
    const struct {
        const char* data;
        const char* ret;
    } refused[] = {
        {R"({"groupIds":"300","text":"http://a/"b.jpg","width":400,"height":400,"type":"P"})",
         "FAIL_SYS_PARAM_FORMAT_ERROR::参数格式错误"},
        {R"({"groupIds":"300","text":"a.jpg","width":400,"height":400,"type":"P"})",
         "FAIL_SYS_PARAM_FORMAT_ERROR::参数格式错误"},
        {R"({"groupIds":"301","text":"x","type":"T"})", "FAIL_BIZ_NOT_GROUP_MEMBER::不是群成员"},
    };
    for (const auto& r : refused)
        EXPECT_EQ(caller.call(r.data), r.ret) << r.data;
    ASSERT_EQ(gateway.messages("300").size(), 1u);
    EXPECT_EQ(gateway.messages("300")[0].text, "你好");

    gateway.endLoginSession();
    EXPECT_EQ(caller.call(text), "FAIL_SYS_SESSION_EXPIRED::Session过期");
    gateway.expireTokens();
    EXPECT_EQ(caller.call(text), "FAIL_SYS_TOKEN_EXOIRED::令牌过期");
    EXPECT_EQ(caller.token, gateway.issuedTokens().back());
}

} // namespace
