#pragma once

#include <string>
#include <string_view>
#include <vector>

// The cookies of a login's session as the browser's store reports them, kept for the hosts whose
// cookies make up the session (a host takes its sub-domains' cookies too).
class SessionCookies {
public:
    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // as the store gives it: ".alimama.com" or a host
        std::string path;
    };

    explicit SessionCookies(std::vector<std::string> hosts);

    // False when the cookie belongs to none of the hosts. A cookie of the same name, domain and
    // path is replaced.
    bool add(const Cookie& cookie);
    void remove(const Cookie& cookie);

    // Every one of names is present (an empty list never is).
    bool holdsAll(const std::vector<std::string>& names) const;
    // The value of the cookie of that name set last; "" when there is none.
    std::string value(std::string_view name) const;
    // The cookie text the program keeps: name=value pairs joined by "; ", one per name (the one
    // set last), in the order they were set.
    std::string text() const;

private:
    bool belongs(std::string_view domain) const;

    std::vector<std::string> m_hosts;
    std::vector<Cookie> m_cookies; // in the order they were set
};
