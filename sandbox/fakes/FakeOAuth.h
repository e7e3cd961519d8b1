#pragma once

#include "fakes/FakeServer.h"

#include <mutex>
#include <string>

// The OAuth page of the implicit grant: "/authorize" with the application's client id sends
// the browser on to a callback page whose address carries access_token and the state it was
// given. Another client id gets an error page and no token.
class FakeOAuth {
public:
    static constexpr const char* kAuthorizePath = "/authorize";
    static constexpr const char* kCallbackPath = "/oauth/callback";

    explicit FakeOAuth(std::string clientId);
    // The server's thread reads the members: it ends before they go.
    ~FakeOAuth() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    // The address callers configure as the OAuth page.
    std::string authorizeUrl() const { return m_fake.baseUrl() + kAuthorizePath; }

    void setAccessToken(std::string token);

private:
    FakeServer m_fake;
    const std::string m_clientId;
    mutable std::mutex m_mutex;
    std::string m_token = "6201a2b3c4d5e6f7fake-access-token";
};
