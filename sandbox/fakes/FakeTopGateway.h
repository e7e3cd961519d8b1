#pragma once

#include "fakes/FakeServer.h"
#include "fakes/FakeTopAnswers.h"
#include "platform/Clock.h"

#include <ctime>
#include <mutex>
#include <string>

// The open-platform gateway ("/router/rest"): checks the application key, the signature and the
// timestamp of each signed call and answers the four conversion methods, or the error answers
// callers classify (invalid timestamp, missing or invalid session, bad or mismatched position).
class FakeTopGateway {
public:
    static constexpr const char* kPath = "/router/rest";

    FakeTopGateway(std::string appKey, std::string appSecret);
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    // The address callers configure as the gateway.
    std::string url() const { return m_fake.baseUrl() + kPath; }

    // The session value a user's authorisation produced.
    void setValidSession(std::string session);
    // The site id that belongs with the adzone ids of the user's positions.
    void setSite(std::string siteId);
    void setItem(FakeItem item);
    // The clock the timestamps are checked against (ten minutes either way are allowed);
    // nullptr: this machine's local time.
    void setClock(const Clock* clock);

private:
    std::string answer(const httplib::Request& req) const;
    std::string dispatch(const httplib::Request& req, bool json) const;
    bool signatureMatches(const httplib::Request& req) const;
    bool timestampFresh(const std::string& stamp) const;

    FakeServer m_fake;
    const std::string m_appKey;
    const std::string m_appSecret;
    mutable std::mutex m_mutex;
    std::string m_validSession = "fake-session-value";
    std::string m_site = "34";
    FakeItem m_item;
    const Clock* m_clock = nullptr;
};
