#include "affiliate/AuthorizationGrant.h"

#include "text/TextUtil.h"

#include <cstdio>
#include <random>

namespace {

// The value of name in the query or fragment of an address: after "?", "&" or "#", up to the
// next "&" or "#".
std::optional<std::string> parameter(std::string_view address, std::string_view name)
{
    const std::string marker = std::string(name) + "=";
    for (std::size_t at = address.find(marker); at != std::string_view::npos;
         at = address.find(marker, at + 1)) {
        if (at == 0 || std::string_view("?&#").find(address[at - 1]) == std::string_view::npos) {
            continue;
        }
        const std::string_view rest = address.substr(at + marker.size());
        return TextUtil::percentDecode(rest.substr(0, rest.find_first_of("&#")));
    }
    return std::nullopt;
}

} // namespace

AuthorizationGrant::AuthorizationGrant(std::string authorizePage, std::string appKey, std::string state)
    : m_page(std::move(authorizePage)), m_appKey(std::move(appKey)), m_state(std::move(state))
{
}

std::string AuthorizationGrant::freshState()
{
    std::random_device source;
    std::string out;
    for (int i = 0; i < 4; ++i) {
        char hex[9];
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(source()));
        out += hex;
    }
    return out;
}

std::string AuthorizationGrant::pageUrl() const
{
    return m_page + "?response_type=token&client_id=" + TextUtil::urlEncode(m_appKey) + "&state=" + m_state +
           "&view=tmall";
}

std::optional<std::string> AuthorizationGrant::sessionFrom(std::string_view address) const
{
    if (address.find("access_token") == std::string_view::npos || parameter(address, "state") != m_state) {
        return std::nullopt;
    }
    auto session = parameter(address, "access_token");
    if (!session || session->empty()) {
        return std::nullopt;
    }
    return session;
}
