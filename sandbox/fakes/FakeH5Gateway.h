#pragma once

#include "fakes/FakeServer.h"

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// The mobile-Taobao H5 gateway (mtop, jsonp answers) and the seller-chat console page, for one
// logged-in seller account.
//
// Like the real gateway it hands out the H5 token in the cookie "_m_h5_tk" (token "_" expiry)
// and refuses a call whose token is missing, unknown or expired, setting a fresh one with the
// refusal; checks each signed call's signature from its own copy of the application key;
// refuses calls without the account's login cookie; and reads the data of a call as JSON. What
// the groups received is recorded, picture and text messages separately.
class FakeH5Gateway {
public:
    static constexpr const char* kSendPath = "/h5/mtop.taobao.chatting.group.sendmessage/1.0/";
    static constexpr const char* kListPath = "/h5/mtop.taobao.chatting.group.listforseller/1.0/";
    static constexpr const char* kUserPath = "/h5/mtop.user.getusersimple/1.0/";
    static constexpr const char* kConsolePath = "/console/old/onlineUser.do";
    static constexpr std::int64_t kTokenLifetimeMs = 30 * 60 * 1000;

    // One message a group received.
    struct Message {
        std::string groupId;
        std::string kind; // "T" text, "P" picture
        std::string text; // the text, or the picture's address
        std::string width;
        std::string height;
        std::int64_t at = 0; // Unix time in ms when it arrived
    };

    explicit FakeH5Gateway(std::string appKey, std::string nick = "手淘测试号");
    // The server's thread reads the members: it ends before they go.
    ~FakeH5Gateway() { m_fake.stop(); }
    bool start() { return m_fake.start(); }
    FakeServer& fake() { return m_fake; }
    std::string baseUrl() const { return m_fake.baseUrl(); }
    const std::string& appKey() const { return m_appKey; }

    // The cookies the login helper brings back after the account logged in.
    std::string loginCookies() const;
    // The login cookie no longer counts, as after the account logged in elsewhere.
    void endLoginSession();
    // Every token handed out so far is stale from now on.
    void expireTokens();
    // The account's groups in listing order; a group without a title is listed with an empty one.
    void addGroup(std::string groupId, std::string title);
    // Tokens handed out so far (the newest last).
    std::vector<std::string> issuedTokens() const;

    std::vector<Message> messages() const;
    std::vector<Message> messages(const std::string& groupId) const;

    // Unix time in milliseconds.
    using TimeSource = std::function<std::int64_t()>;
    // The gateway's clock (token lifetimes, arrival times); empty: this machine's.
    void setTimeSource(TimeSource now);

private:
    struct Group {
        std::string id;
        std::string title;
    };

    void answerApi(const httplib::Request& req, httplib::Response& res, const std::string& api);
    void answerConsole(const httplib::Request& req, httplib::Response& res) const;
    // The body of a call that passed the checks, or the failure code and message.
    std::string dispatch(const std::string& api, const std::string& data, std::string& ret);
    std::string sendMessage(const std::string& data, std::string& ret);
    std::string listGroups() const;
    // The current token of the request's cookie when the gateway knows it and it is fresh.
    bool tokenValid(const std::string& token) const;
    std::string issueToken(httplib::Response& res);
    bool loggedIn(const httplib::Request& req) const;
    std::int64_t nowMs() const;

    FakeServer m_fake;
    const std::string m_appKey;
    const std::string m_nick;
    mutable std::mutex m_mutex;
    mutable std::mutex m_clockMutex; // apart from m_mutex: the clock is read with it held
    TimeSource m_now;
    std::string m_sessionId = "h5-session-1";
    int m_sessions = 1;
    std::map<std::string, std::int64_t> m_tokens; // token → expiry (Unix ms)
    std::vector<std::string> m_issued;
    std::vector<Group> m_groups;
    std::vector<Message> m_messages;
};
