/*
 * Answers GET requests for several web hosts from one local HTTP server and rewrites URLs between
 * their real form and the local form. A URL goes out through toLoopback(), reaches answer() on the
 * server's side, is taken apart by split(), and is then dispatched by host; fromLoopback() undoes
 * the rewriting in what the client gets back. The add... methods fill code-to-target maps which
 * the handlers read, so both sides take m_mutex. A link resolves only after its add... call, and
 * the server's port goes into the rewritten URLs, so start() comes before network traffic.
 */
#include "fakes/LinkFakes.h"

#include "text/TextUtil.h"
#include "web/HttpClient.h"

#include <algorithm>
#include <array>

namespace {

constexpr std::string_view kTls = "/tls";
constexpr std::string_view kPage = "<html><body>page</body></html>";
// What a click link shows a client that runs no script.
constexpr std::string_view kScriptPage = "<html><script>document.location.reload();</script></html>";

// "/tls/item.taobao.com/item.htm" → secure, "item.taobao.com", "/item.htm".
LinkFakes::Hit split(std::string_view path)
{
    // The path of a hit starts with "/" in each case, even for a bare "/dwz.cn", which gives host
    // "dwz.cn" and path "/". answer() relies on this when it cuts off the first character.
    LinkFakes::Hit hit;
    // The slash after the prefix is required, so a host segment that merely begins with "tls", as
    // in "/tlsfoo/x", stays a plain http host.
    if (path.starts_with(kTls) && path.substr(kTls.size()).starts_with("/")) {
        hit.secure = true;
        path.remove_prefix(kTls.size());
    }
    // remove_prefix() beyond the end is undefined, so an empty path drops nothing.
    path.remove_prefix(std::min<std::size_t>(1, path.size()));
    const std::size_t slash = std::min(path.find('/'), path.size());
    hit.host = std::string(path.substr(0, slash));
    hit.path = slash < path.size() ? std::string(path.substr(slash)) : "/";
    return hit;
}

} // namespace

LinkFakes::LinkFakes(ServiceConfig config) : m_config(std::move(config))
{
    // One catch-all handler takes the GET requests, since the host is part of the path and is only
    // known after split(). It holds this, so the object must stay at its address while the server
    // runs.
    m_server.server().Get(".*",
                          [this](const httplib::Request& req, httplib::Response& res) { answer(req, res); });
}

bool LinkFakes::start()
{
    return m_server.start();
}

LinkHttp LinkFakes::network() const
{
    // The URLs are mapped back in the headers too, so a caller that reads Location out of
    // rawHeaders sees the same real-world address as in location.
    const auto back = [this](HttpResponse response) {
        response.finalUrl = fromLoopback(response.finalUrl);
        response.location = fromLoopback(response.location);
        response.rawHeaders = fromLoopback(response.rawHeaders);
        return response;
    };
    return {
        [this, back](const HttpRequest& request) {
            HttpRequest local = request;
            local.url = toLoopback(request.url);
            return back(HttpClient::send(local));
        },
        [this, back](std::string_view url, std::string_view referer, int timeoutMs, std::stop_token stop) {
            return back(HttpClient::finalUrl(toLoopback(url), referer, timeoutMs, std::move(stop)));
        }};
}

std::string LinkFakes::toLoopback(std::string_view url) const
{
    const std::size_t colon = url.find("://");
    if (colon == std::string_view::npos) {
        return std::string(url);
    }
    const std::string scheme = TextUtil::toLowerAscii(url.substr(0, colon));
    if (scheme != "http" && scheme != "https") {
        return std::string(url);
    }
    const std::string_view rest = url.substr(colon + 3);
    const std::size_t end = std::min(rest.find_first_of("/?#"), rest.size());
    const std::string_view authority = rest.substr(0, end);
    const std::string_view path = rest.substr(end);
    if (authority == "127.0.0.1:" + std::to_string(m_server.port())) {
        return std::string(url);
    }
    std::string out = m_server.baseUrl();
    out.append(scheme == "https" ? kTls : "").append("/").append(authority);
    return out.append(path.starts_with("/") ? "" : "/").append(path);
}

std::string LinkFakes::fromLoopback(std::string_view text) const
{
    const std::string base = m_server.baseUrl();
    return TextUtil::replaceAll(TextUtil::replaceAll(text, base + std::string(kTls) + "/", "https://"),
                                base + "/", "http://");
}

// Adding a code again replaces its target. An empty target counts as an unknown code, because
// find() returns an empty string for both; the same holds for addRedirect() and addClickChain().
std::string LinkFakes::addShortLink(std::string_view code, std::string_view target)
{
    std::lock_guard lock(m_mutex);
    m_shortLinks[std::string(code)] = std::string(target);
    return "https://" + m_config.shortLinkHost + "/h." + std::string(code);
}

std::string LinkFakes::addRedirect(std::string_view code, std::string_view target)
{
    std::lock_guard lock(m_mutex);
    m_redirects[std::string(code)] = std::string(target);
    return "http://" + std::string(kForeignHost) + "/" + std::string(code);
}

LinkFakes::ClickChain LinkFakes::addClickChain(std::string_view code, std::string_view target)
{
    std::lock_guard lock(m_mutex);
    m_chains[std::string(code)] = std::string(target);
    // Both links carry the same code, and the click link is spelled as answerForeign() builds it,
    // so a test can compare it with the address a browser is sent to.
    return {"http://" + std::string(kForeignHost) + "/" + std::string(code),
            "https://" + m_config.clickRedirectHost + "/t?e=" + std::string(code)};
}

std::string LinkFakes::addLandingPage(std::string_view activityId, std::string_view itemId,
                                      std::string_view query)
{
    std::lock_guard lock(m_mutex);
    // The activity is stored even when itemId is empty; answerLanding() then knows the coupon but
    // leaves its item out.
    m_landing[std::string(activityId)] = std::string(itemId);
    std::string link = "https://" + m_config.landingPageHost + "/coupon/edetail?activityId=";
    link.append(activityId);
    if (!query.empty()) {
        // The query goes in as given, so it must already be percent-encoded and have no leading
        // "&".
        link.append("&").append(query);
    }
    return link;
}

std::vector<LinkFakes::Hit> LinkFakes::hits() const
{
    std::vector<Hit> out;
    for (RecordedRequest& request : m_server.requests()) {
        // split() copies host and path into the hit, so the request can be moved from afterwards.
        Hit hit = split(request.path);
        hit.request = std::move(request);
        out.push_back(std::move(hit));
    }
    return out;
}

std::vector<LinkFakes::Hit> LinkFakes::hits(std::string_view host, std::string_view path) const
{
    std::vector<Hit> out = hits();
    // Both parts must match exactly, and secure is not compared: http and https requests for the
    // same page are both kept.
    std::erase_if(out, [&](const Hit& hit) { return hit.host != host || hit.path != path; });
    return out;
}

// Picks the answer by host, with the hosts that have their own role tested before shopHost(),
// whose substring test could otherwise claim them. A short link with an unknown code falls through
// to the 404 at the end.
void LinkFakes::answer(const httplib::Request& req, httplib::Response& res) const
{
    const Hit hit = split(req.path);
    const bool browser = req.get_header_value("Accept") == kBrowserAccept;
    if (hit.host == m_config.shortLinkHost && hit.path.starts_with("/h.")) {
        const std::string target = find(m_shortLinks, std::string_view(hit.path).substr(3));
        if (!target.empty()) {
            // The target is written into the script without quotes, directly followed by ";",
            // which marks its end for the reader of the page.
            res.set_content("<html><script>location.href = " + target + ";</script></html>",
                            "text/html; charset=utf-8");
            return;
        }
    } else if (hit.host == kForeignHost) {
        answerForeign(std::string_view(hit.path).substr(1), browser, res);
        return;
    } else if (hit.host == m_config.clickRedirectHost) {
        answerClick(hit.path, req, hit.secure, res);
        return;
    } else if (hit.host == m_config.landingPageHost) {
        answerLanding(hit.path, req, res);
        return;
    } else if (shopHost(hit.host)) {
        res.set_content(std::string(kPage), "text/html; charset=utf-8");
        return;
    }
    res.status = 404;
}

void LinkFakes::answerForeign(std::string_view code, bool browser, httplib::Response& res) const
{
    // A code present in both maps acts as a plain redirect. Each find() locks for itself, so
    // m_mutex must not be held here.
    if (const std::string target = find(m_redirects, code); !target.empty()) {
        redirect(res, target);
    } else if (find(m_chains, code).empty()) {
        res.status = 404;
    } else if (browser) {
        redirect(res, "https://" + m_config.clickRedirectHost + "/t?e=" + std::string(code));
    } else {
        res.set_content(std::string(kScriptPage), "text/html; charset=utf-8");
    }
}

void LinkFakes::answerClick(std::string_view path, const httplib::Request& req, bool secure,
                            httplib::Response& res) const
{
    const std::string code = req.get_param_value("e");
    const std::string target = find(m_chains, code);
    const bool browser = req.get_header_value("Accept") == kBrowserAccept;
    // This prefix serves twice: it starts the address a browser is sent to from /t, and /t_jump
    // demands it at the start of the Referer. The Referer is compared in real-world form, which is
    // the form network() reports in finalUrl.
    const std::string jsPage = "https://" + m_config.clickRedirectHost + "/t_js?tu=";
    if (target.empty()) {
        // The code is checked before the path, so a request without a known "e" ends here whatever
        // page it asks for.
        res.status = 404;
    } else if (path == "/t" && browser) {
        res.set_header("Set-Cookie", std::string(kClickCookie) + "=" + code + "; Path=/");
        redirect(res,
                 jsPage + TextUtil::urlEncode("https://" + m_config.clickRedirectHost + "/t_jump?e=" + code));
    } else if (path == "/t" && !secure) {
        redirect(res, target);
    } else if (path == "/t_jump" && browser && req.get_header_value("Referer").starts_with(jsPage) &&
               req.get_header_value("Cookie").find(std::string(kClickCookie) + "=" + code) !=
                   std::string::npos) {
        redirect(res, target);
    } else {
        res.set_content(std::string(kScriptPage), "text/html; charset=utf-8");
    }
}

void LinkFakes::answerLanding(std::string_view path, const httplib::Request& req,
                              httplib::Response& res) const
{
    if (path != "/cp/coupon") {
        res.set_content(std::string(kPage), "text/html; charset=utf-8");
        return;
    }
    const std::string activityId = req.get_param_value("activityId");
    std::lock_guard lock(m_mutex);
    // Looks in the map directly instead of through find(), which cannot tell an unknown activity
    // from one stored with an empty item id. It also would lock m_mutex a second time, which a
    // std::mutex does not allow.
    const auto it = m_landing.find(activityId);
    if (it == m_landing.end()) {
        res.set_content(R"({"success":false,"message":"券不存在"})", "application/json;charset=UTF-8");
        return;
    }
    // The id is inserted without quotes to make it a JSON number: "123" gives "itemId":123 with a
    // trailing comma, so the member can be dropped whole.
    const std::string item = it->second.empty() ? "" : R"("itemId":)" + it->second + ",";
    res.set_content(R"({"success":true,"data":{"couponActivityId":")" + activityId + R"(",)" + item +
                        R"("title":"夏季纯棉短袖T恤","couponAmount":"20"}})",
                    "application/json;charset=UTF-8");
}

void LinkFakes::redirect(httplib::Response& res, std::string_view url) const
{
    res.status = 302;
    // The client may follow the redirect by itself, without passing through network(), so Location
    // must already point at this server.
    res.set_header("Location", toLoopback(url));
}

// Returns a copy, made while the lock is held, so the caller can use it after a set-up call has
// changed the map.
std::string LinkFakes::find(const std::map<std::string, std::string, std::less<>>& map,
                            std::string_view key) const
{
    std::lock_guard lock(m_mutex);
    const auto it = map.find(key);
    return it == map.end() ? std::string{} : it->second;
}

bool LinkFakes::shopHost(std::string_view host) const
{
    const std::array<const std::string*, 4> domains{&m_config.taobaoDomain, &m_config.tmallDomain,
                                                    &m_config.tmallGlobalDomain, &m_config.extraItemDomain};
    return std::any_of(domains.begin(), domains.end(), [&](const std::string* domain) {
        // An empty domain is skipped because an empty string is found in every host, which would
        // turn each unknown host into a shop page instead of a 404.
        return !domain->empty() && host.find(*domain) != std::string_view::npos;
    });
}
