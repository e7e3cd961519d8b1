#pragma once

#include "fakes/FakeServer.h"
#include "fakes/FakeTopAnswers.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

// The maker's own services: the API relay's four open-platform pages (each can be switched to
// answer nonsense, as a relay in trouble does) and the shared authorisation store (json.php).
// The relay answers from the query as the gateway behind it would: the product it knows by its
// id, errors for missing or bad parameters.
class FakeMakerServices {
public:
    static constexpr const char* kItemInfoPage = "/topapi_shangpinxiangqingjianban.php";
    static constexpr const char* kPrivilegePage = "/topapi_gaoxiao.php";
    static constexpr const char* kShortLinkPage = "/topapi_wuliao.php";
    static constexpr const char* kTokenPage = "/topapi_taobaoketaokouling.php";
    static constexpr const char* kStorePage = "/json.php";

    FakeMakerServices();
    // The server's thread reads the members: it ends before they go.
    ~FakeMakerServices() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    // The relay and store base address, ending in "/".
    std::string baseUrl() const { return m_fake.baseUrl() + "/"; }

    void setItem(FakeItem item);
    // page: one of the k...Page paths.
    void setNonsense(const std::string& page, bool nonsense);

    struct Entry {
        std::string session;
        std::string time;
    };
    void setEntry(const std::string& member, Entry entry);
    // The stored entry; empty fields when there is none.
    Entry entry(const std::string& member) const;
    // Whether writes are confirmed ("Update OK").
    void setWritesAccepted(bool accepted);

private:
    void relay(const char* page, std::string (FakeMakerServices::*answer)(const httplib::Request&) const);
    std::string itemInfo(const httplib::Request& req) const;
    std::string privilege(const httplib::Request& req) const;
    std::string shortLink(const httplib::Request& req) const;
    std::string token(const httplib::Request& req) const;
    std::string store(const httplib::Request& req);

    FakeServer m_fake;
    mutable std::mutex m_mutex;
    FakeItem m_item;
    std::set<std::string> m_nonsense;
    std::map<std::string, Entry> m_entries;
    bool m_writesAccepted = true;
};
