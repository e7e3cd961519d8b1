#pragma once

#include "affiliate/LinkHttp.h"
#include "fakes/FakeServer.h"
#include "settings/ServiceConfig.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// The remote side of link resolution on one loopback server: Taobao's short-link pages, the
// alliance click-redirect chain, coupon landing pages with their coupon data, and the item and
// coupon pages the links lead to. The host names come from the host roles of the ServiceConfig
// given (the real ones by default).
//
// Deal texts need real-looking links: the URL patterns take no port, so a link to
// "127.0.0.1:<port>" is cut short at the colon before it is ever classified. So the fakes answer
// for the host names themselves, and network() is a fake network for LinkResolver. It carries
// every request, whatever its host, to this server with the host as the first path segment,
//     https://item.taobao.com/item.htm?id=1 → http://127.0.0.1:<port>/tls/item.taobao.com/item.htm?id=1
// and maps the URLs in the answers (final URL, Location) back. "/tls" marks a request made over
// https; no TLS is spoken. Every fake host thus has its own path prefix, the host roles keep
// their values, and nothing leaves the machine. Redirects the client follows itself point at
// the loopback form.
//
// Behaviour the resolver relies on:
// - short link (https://<short-link host>/h.<code>): a page whose script names the target
//   between "http" and ";".
// - foreign link (http://dwz.cn/<code>): a plain redirect (addRedirect), or the entry of a click
//   chain (addClickChain): a page for plain clients, a redirect for browsers.
// - click link (https://<click host>/t?e=<code>): over https a page; over http a redirect to the
//   target. A browser (the Accept header of a browser) is sent on to
//   /t_js?tu=<percent-encoded /t_jump?e=<code>> with a cookie; /t_jump redirects a browser to the
//   target only with that cookie and a Referer from the /t_js page.
// - landing page (https://<landing host>/coupon/edetail?activityId=<id>): its coupon data at
//   /cp/coupon?activityId=<id>, JSON with a numeric "itemId" member when one was given.
// - any other page on a Taobao, Tmall, Tmall Global or extra item domain: a plain page; anything
//   else: 404.
//
// Every request is recorded (FakeServer); hits() shows them in the real-world form.
class LinkFakes {
public:
    static constexpr std::string_view kForeignHost = "dwz.cn";
    static constexpr std::string_view kBrowserAccept =
        "text/html,application/xhtml+xml,application/xml;q=0.9,*/*;q=0.8";
    static constexpr std::string_view kClickCookie = "tkclick";

    // One request as the fakes saw it.
    struct Hit {
        bool secure = false;
        std::string host;
        std::string path; // without the query
        RecordedRequest request;
    };
    struct ClickChain {
        std::string link;      // the foreign link leading into the chain
        std::string clickLink; // the click link behind it
    };

    explicit LinkFakes(ServiceConfig config = {});
    // The server's thread reads the members: it ends before they go.
    ~LinkFakes() { m_server.stop(); }
    LinkFakes(const LinkFakes&) = delete;
    LinkFakes& operator=(const LinkFakes&) = delete;

    bool start();
    FakeServer& server() { return m_server; }

    // A LinkResolver's requests, carried to this server; valid while the fakes live.
    LinkHttp network() const;
    std::string toLoopback(std::string_view url) const;
    std::string fromLoopback(std::string_view text) const;

    // Scenario set-up; each returns the link a deal text would carry.
    std::string addShortLink(std::string_view code, std::string_view target);
    std::string addRedirect(std::string_view code, std::string_view target);
    ClickChain addClickChain(std::string_view code, std::string_view target);
    // itemId "" leaves the "itemId" member out of the coupon data; query is appended to the link.
    std::string addLandingPage(std::string_view activityId, std::string_view itemId,
                               std::string_view query = {});

    std::vector<Hit> hits() const;
    // The hits on host whose path is path.
    std::vector<Hit> hits(std::string_view host, std::string_view path) const;

private:
    void answer(const httplib::Request& req, httplib::Response& res) const;
    void answerForeign(std::string_view code, bool browser, httplib::Response& res) const;
    void answerClick(std::string_view path, const httplib::Request& req, bool secure,
                     httplib::Response& res) const;
    void answerLanding(std::string_view path, const httplib::Request& req, httplib::Response& res) const;
    void redirect(httplib::Response& res, std::string_view url) const;
    std::string find(const std::map<std::string, std::string, std::less<>>& map, std::string_view key) const;
    bool shopHost(std::string_view host) const;

    ServiceConfig m_config;
    FakeServer m_server;
    mutable std::mutex m_mutex;
    std::map<std::string, std::string, std::less<>> m_shortLinks; // code → target
    std::map<std::string, std::string, std::less<>> m_redirects;  // code → target
    std::map<std::string, std::string, std::less<>> m_chains;     // code → target
    std::map<std::string, std::string, std::less<>> m_landing;    // activity id → item id
};
