#include "helpers/login/SessionCookies.h"

#include "text/TextUtil.h"

#include <algorithm>

namespace {

bool sameCookie(const SessionCookies::Cookie& a, const SessionCookies::Cookie& b)
{
    return a.name == b.name && TextUtil::toLowerAscii(a.domain) == TextUtil::toLowerAscii(b.domain) &&
           a.path == b.path;
}

} // namespace

SessionCookies::SessionCookies(std::vector<std::string> hosts)
{
    for (std::string& host : hosts) {
        host = TextUtil::toLowerAscii(host);
        while (!host.empty() && host.front() == '.') {
            host.erase(0, 1);
        }
        if (!host.empty()) {
            m_hosts.push_back(std::move(host));
        }
    }
}

bool SessionCookies::belongs(std::string_view domain) const
{
    std::string d = TextUtil::toLowerAscii(domain);
    while (!d.empty() && d.front() == '.') {
        d.erase(0, 1);
    }
    return std::any_of(m_hosts.begin(), m_hosts.end(), [&](const std::string& host) {
        return d == host ||
               (d.size() > host.size() && d.ends_with(host) && d[d.size() - host.size() - 1] == '.');
    });
}

bool SessionCookies::add(const Cookie& cookie)
{
    if (cookie.name.empty() || !belongs(cookie.domain)) {
        return false;
    }
    remove(cookie);
    m_cookies.push_back(cookie);
    return true;
}

void SessionCookies::remove(const Cookie& cookie)
{
    std::erase_if(m_cookies, [&](const Cookie& kept) { return sameCookie(kept, cookie); });
}

bool SessionCookies::holdsAll(const std::vector<std::string>& names) const
{
    return !names.empty() && std::all_of(names.begin(), names.end(), [this](const std::string& name) {
        return std::any_of(m_cookies.begin(), m_cookies.end(),
                           [&](const Cookie& cookie) { return cookie.name == name; });
    });
}

std::string SessionCookies::value(std::string_view name) const
{
    for (auto it = m_cookies.rbegin(); it != m_cookies.rend(); ++it) {
        if (it->name == name) {
            return it->value;
        }
    }
    return {};
}

std::string SessionCookies::text() const
{
    std::vector<std::string> names;
    for (const Cookie& cookie : m_cookies) {
        if (std::find(names.begin(), names.end(), cookie.name) == names.end()) {
            names.push_back(cookie.name);
        }
    }
    std::string out;
    for (const std::string& name : names) {
        if (!out.empty()) {
            out += "; ";
        }
        out += name + "=" + value(name);
    }
    return out;
}
