#pragma once

#include "fakes/FakeLoginPages.h"
#include "fakes/FakeServer.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

// The alliance's web endpoints (advertiser, publisher and media host roles on one server) as a
// session sees them: pages for a browser holding the session cookie, and the login page for
// everyone else or once the session has expired. Its member login (login()) hands out the session
// cookie and the token; the context JSON is the page that shows the nick.
class FakeAlliance {
public:
    // The login page says this.
    static constexpr const char* kLoginPageTitle = "淘宝网 - 淘宝会员登录";

    FakeAlliance();
    // The server's thread reads the members: it ends before they go.
    ~FakeAlliance() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    std::string baseUrl() const { return m_fake.baseUrl(); }

    // The cookie pair that makes a request logged in, e.g. "cookie2=abc".
    void setSessionCookie(std::string pair);
    void setExpired(bool expired);
    void setNick(std::string nick);
    void setToken(std::string token);
    // Whether the base-info page shows the nick; without it only the context JSON gives it.
    void setNickOnBaseInfo(bool shown);
    // Positions in the order the list answers; an empty pid is answered as JSON null.
    void setPositions(std::vector<std::pair<std::string, std::string>> namesAndPids);

    // The order report's workbook bytes; a sample report (two worksheets) until set.
    void setOrderReport(std::string bytes);

    // A login helper's payload for this account (UTF-8).
    std::string loginPayload() const;

    FakeLoginPages& login() { return m_login; }
    // The member login, returning to the publisher's home page.
    std::string loginPageUrl() const { return m_login.formUrl("/"); }
    static constexpr const char* kNickPage = "/common/getUnionPubContextInfo.json";
    // A request as the alliance's own lookups take it: the session cookie and its token.
    bool knowsSession(const httplib::Request& req) const;

private:
    bool loggedIn(const httplib::Request& req) const;
    void answer(httplib::Response& res, const std::string& body, const char* type) const;
    std::string positionsJson() const;
    void route();

    FakeServer m_fake;
    mutable std::mutex m_mutex;
    std::string m_sessionPair = "cookie2=fake-session";
    bool m_expired = false;
    std::string m_nick = "联盟测试号";
    std::string m_token = "fake-token";
    bool m_nickOnBaseInfo = true;
    std::vector<std::pair<std::string, std::string>> m_positions;
    std::string m_orderReport;
    FakeLoginPages m_login;
};
