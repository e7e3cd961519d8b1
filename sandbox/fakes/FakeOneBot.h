#pragma once

#include "fakes/FakeServer.h"

#include <nlohmann/json_fwd.hpp>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class Clock;

// A QQ bot speaking OneBot v11: its HTTP API (send_group_msg, get_group_list, get_login_info)
// checks the access token as the real ones do (401 without, 403 with a wrong one) and answers as
// NapCat does ({"status","retcode","data","message","wording","echo"}; 1400 for a bad request,
// 1404 for an unknown API, 1200 for a send that failed). send_group_msg takes the array message
// format, refuses a group the account is not in and a base64:// picture that is no picture, and
// records what each group received. Its event reporting posts
// group message events, in the string or the array message format, to the configured address
// from its own thread, chunked as the bots built on Node post them, signed with X-Signature when
// it has a secret. The API can be stopped and
// started again on the same port, as a bot that restarts.
class FakeOneBot {
public:
    static constexpr std::int64_t kSelfId = 2854196310;
    static constexpr const char* kNickname = "采集机器人";

    struct Segment {
        std::string type;
        std::map<std::string, std::string> data;
        bool operator==(const Segment&) const = default;
    };
    static Segment text(std::string text);
    static Segment image(std::string url);
    static Segment face(int id);
    static Segment at(std::string qq);

    enum class Format { String, Array };

    // What a send_group_msg fails with, as NapCat answers it.
    enum class SendFault {
        None,
        RiskControl, // the account is held back: retcode 1200 with the kernel's send time-out
        Failed,      // the client would not send it: retcode 1200
    };

    // One message a group received: its segments as sent, pictures with their decoded bytes.
    struct Received {
        std::string group;
        std::vector<Segment> message;
        std::vector<std::string> pictures; // the bytes of each image segment, in order
        std::int64_t at = 0;               // when it was taken, by the time source (Unix ms)
    };

    struct Group {
        std::string id;
        std::string name;
    };

    explicit FakeOneBot(std::string accessToken = {}, std::string secret = {});
    ~FakeOneBot();
    FakeOneBot(const FakeOneBot&) = delete;
    FakeOneBot& operator=(const FakeOneBot&) = delete;

    bool start();
    // As the bot going down and coming back; events keep their address.
    void stopApi();
    bool restartApi();
    std::string apiUrl() const;
    FakeServer& api() { return *m_api; }

    void setGroups(std::vector<Group> groups);
    // Every later send_group_msg fails so.
    void setSendFault(SendFault fault);
    // Risk control for part of every day, as an account held back for a while: from fromMinute
    // to toMinute (minutes after midnight of the clock's local time; the range may run past
    // midnight) every send_group_msg is answered as under SendFault::RiskControl. The clock must
    // outlive the bot.
    void setRestrictiveHours(const Clock& clock, int fromMinute, int toMinute);
    // A send_group_msg answered with risk control: the group and when (the hours' clock, else 0).
    struct Refusal {
        std::string group;
        std::int64_t atMs = 0;
    };
    // The sends refused for risk control, in order; each is recorded before its answer goes.
    std::vector<Refusal> refused() const;
    // From the fromMessage-th message to a group the account is in (counted from 1 since the
    // start), every send_group_msg fails so: an account that posted too much.
    void setSendFaultFrom(SendFault fault, std::size_t fromMessage);
    // The send_group_msg calls to a group of the account so far, failed ones included.
    std::size_t sendCalls() const;
    // The messages the groups received, in order; each is recorded before its answer goes.
    std::vector<Received> received() const;
    // The same, and forgotten: a long run keeps its memory flat.
    std::vector<Received> takeReceived();
    // The clock the received messages are stamped with (Unix ms); by default this machine's.
    void setTimeSource(std::function<std::int64_t()> now);
    // Where events are posted ("http://127.0.0.1:5701/").
    void setEventUrl(std::string url);

    // Queues a group message event; the reporting thread posts it.
    void postGroupMessage(const std::string& group, const std::string& sender, std::vector<Segment> message,
                          Format format = Format::Array);
    // Any other event body, as it is.
    void postEvent(std::string body);
    // The last event once more, as a bot does that missed the answer to it.
    void postAgain();
    // The statuses the event address answered, in posting order (-1: no answer).
    std::vector<int> answers() const;
    std::size_t answered() const;

    // The string form of a message, escaped as the format requires.
    static std::string cqString(const std::vector<Segment>& message);

private:
    void serveApi(FakeServer& server);
    std::string sendGroupMessage(const nlohmann::json& body);
    bool restrictiveNow() const; // with m_mutex held
    void report();

    std::string m_token;
    std::string m_secret;
    std::unique_ptr<FakeServer> m_api;
    int m_apiPort = 0;
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Group> m_groups;
    SendFault m_sendFault = SendFault::None;
    const Clock* m_hoursClock = nullptr;
    int m_restrictiveFrom = 0;
    int m_restrictiveTo = 0;
    std::vector<Refusal> m_refused;
    std::size_t m_faultFrom = 0; // 0: at once
    std::size_t m_sendCalls = 0;
    std::vector<Received> m_received;
    std::function<std::int64_t()> m_now;
    std::string m_eventUrl;
    std::deque<std::string> m_queue;
    std::string m_last;
    std::vector<int> m_answers;
    std::int64_t m_nextMessageId = 1;
    bool m_stopping = false;
    std::thread m_reporter;
};
