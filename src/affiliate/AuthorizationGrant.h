#pragma once

#include <optional>
#include <string>
#include <string_view>

// One opening of the authorisation window: the OAuth page it loads, with a state value made
// for this opening, and the session value of the address the page finally sends the browser to.
// An address that carries another state was not started by this opening and is ignored.
class AuthorizationGrant {
public:
    AuthorizationGrant(std::string authorizePage, std::string appKey, std::string state = freshState());

    // 128 random bits in hex, from the system's random source.
    static std::string freshState();

    const std::string& state() const { return m_state; }
    std::string pageUrl() const;
    // The access_token of an address that also carries this grant's state; nullopt otherwise.
    std::optional<std::string> sessionFrom(std::string_view address) const;

private:
    std::string m_page;
    std::string m_appKey;
    std::string m_state;
};
