#pragma once

#include "fakes/FakeServer.h"

#include <condition_variable>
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
// together with "_m_h5_tk_enc", and refuses a call whose token is missing, unknown, expired,
// handed to another login session or without its "_m_h5_tk_enc", setting a fresh pair with the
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
    ~FakeH5Gateway()
    {
        release();
        m_fake.stop();
    }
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
    // The next call to that path is answered, then held until release(): a test sees what the
    // client does while that answer is still under way.
    void holdNext(std::string path);
    // Whether a held answer waits for release().
    bool holding() const;
    void release();

    // From the fromMessage-th send on (counted from 1 since the start, pictures and texts alike),
    // every send is refused with ret (e.g. "RGV587_ERROR::SM::哎哟喂,被挤爆啦,请稍后重试"), as the
    // gateway refuses an account it holds back.
    void restrictSends(std::string ret, std::size_t fromMessage = 1);
    // The send calls that reached the group check so far, refused ones included.
    std::size_t sendCalls() const;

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
    struct Token {
        std::int64_t expiry = 0; // Unix ms
        std::string session;     // the login session it was handed to
        std::string enc;         // its "_m_h5_tk_enc"
    };

    // Whether the gateway knows the token, it is fresh and comes with its enc cookie and session.
    bool tokenValid(const std::string& token, const std::string& enc, const std::string& session) const;
    std::string issueToken(httplib::Response& res, const std::string& session);
    void holdIfAsked(const std::string& path);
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
    std::map<std::string, Token> m_tokens;
    std::vector<std::string> m_issued;
    std::vector<Group> m_groups;
    std::vector<Message> m_messages;
    std::string m_restriction;
    std::size_t m_restrictedFrom = 0;
    std::size_t m_sendCalls = 0;
    mutable std::mutex m_holdMutex;
    std::condition_variable m_holdChanged;
    std::string m_holdPath;
    bool m_holding = false;
    bool m_released = false;
};
