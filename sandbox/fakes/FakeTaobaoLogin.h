#pragma once

#include "fakes/FakeLoginPages.h"
#include "fakes/FakeServer.h"

#include <mutex>
#include <string>

// Taobao's member login as the mobile-Taobao login meets it: its login pages hand a logged-in
// account the session cookies — its number in "unb", its name in "tracknick", written with
// \uXXXX escapes and percent-encoded as Taobao writes it — and the home page greets the account
// by name.
class FakeTaobaoLogin {
public:
    FakeTaobaoLogin();
    // The server's thread reads the members: it ends before they go.
    ~FakeTaobaoLogin() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    std::string baseUrl() const { return m_fake.baseUrl(); }
    FakeLoginPages& login() { return m_login; }
    // The member login, returning to the home page.
    std::string loginPageUrl() const { return m_login.formUrl("/"); }

    void setNick(std::string nick);
    // The cookie pair that makes a request logged in ("cookie2=..."), e.g. the one another fake
    // of Taobao's expects.
    void setSessionPair(std::string pair);
    std::string sessionPair() const;
    bool loggedIn(const httplib::Request& req) const;

    // A name as the tracknick cookie carries it.
    static std::string cookieForm(const std::string& nick);

private:
    FakeServer m_fake;
    mutable std::mutex m_mutex;
    std::string m_nick = "手淘店主";
    std::string m_sessionPair = "cookie2=taobao-session";
    FakeLoginPages m_login;
};
