#include "fakes/FakeOAuth.h"

FakeOAuth::FakeOAuth(std::string clientId) : m_clientId(std::move(clientId))
{
    m_fake.server().Get(kAuthorizePath, [this](const httplib::Request& req, httplib::Response& res) {
        if (req.get_param_value("response_type") != "token" ||
            req.get_param_value("client_id") != m_clientId) {
            res.set_content("<html><body>invalid client_id</body></html>", "text/html;charset=utf-8");
            return;
        }
        std::string token;
        {
            std::lock_guard lock(m_mutex);
            token = m_token;
        }
        res.set_redirect(m_fake.baseUrl() + kCallbackPath + "#access_token=" + token +
                         "&token_type=Bearer&expires_in=2592000&state=" + req.get_param_value("state") +
                         "&taobao_user_nick=fake");
    });
    m_fake.server().Get(kCallbackPath, [](const httplib::Request&, httplib::Response& res) {
        res.set_content("<html><body>授权成功</body></html>", "text/html;charset=utf-8");
    });
}

void FakeOAuth::setAccessToken(std::string token)
{
    std::lock_guard lock(m_mutex);
    m_token = std::move(token);
}
