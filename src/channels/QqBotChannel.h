#pragma once

#include "channels/GroupEntry.h"
#include "channels/SendOutcome.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

class ActivityLog;
class Clock;
class Waiter;
struct ServiceConfig;

// How a message through the bot carries its pictures.
enum class QqBotPictures {
    Separate, // each picture its own message, before the text
    Together, // pictures and text in one message, in the order of the message
};

// The QQ bot's OneBot v11 HTTP API and how the channel posts through it: the services.ini
// [qqbot] values.
struct QqBotConfig {
    std::string apiUrl; // without a trailing "/"; empty: not configured
    std::string accessToken;
    QqBotPictures pictures = QqBotPictures::Separate;
    std::int64_t sendGapMs = 1000; // least time between two messages of the bot's account
    int timeoutSeconds = 10;       // for each step of one API call

    // A value that cannot be read is its default; problems (when given) gets a line about it.
    static QqBotConfig fromServices(const ServiceConfig& services,
                                    std::vector<std::string>* problems = nullptr);
    bool configured() const { return !apiUrl.empty(); }
};

// Posts into QQ groups through a QQ bot speaking OneBot v11 (NapCat, LLOneBot, Lagrange.OneBot):
// each message is one send_group_msg call, POSTed as JSON with the access token as a bearer
// token, its pictures as image segments carrying the picture bytes (base64://) and its text as a
// text segment, so QQ face codes and emoji go as the text they are. Unlike the window paste the
// bot tells whether the message went out: only an answer with status "ok", retcode 0 and a
// message id counts as delivered. Sends of the account are one at a time, sendGapMs apart.
class QqBotChannel {
public:
    static constexpr std::string_view kService = "QQ机器人";

    // Whether picture bytes decode as a picture (the program's image loader).
    using PictureTest = std::function<bool(std::string_view bytes)>;

    struct Segment {
        enum class Type { Text, Image };
        Type type = Type::Text;
        std::string value; // Text: the text; Image: the picture's path
        bool operator==(const Segment&) const = default;
    };
    using Message = std::vector<Segment>;

    struct Group {
        std::string id; // the group number
        std::string name;
        bool operator==(const Group&) const = default;
    };
    struct Account {
        std::string userId;
        std::string nickname;
    };

    QqBotChannel(QqBotConfig config, ActivityLog& log, const Clock& clock, PictureTest isPicture);

    // The messages one post of message (text with image markup) makes, in sending order. Line
    // breaks are LF, as QQ keeps them.
    static std::vector<Message> messagesOf(std::string_view message, QqBotPictures mode);

    // The number of the group a QQ group list row names (the list keeps names): the one group of
    // the account with exactly that name, else the name itself when it is a group number. nullopt,
    // with why set, when no group or more than one has that name.
    static std::optional<std::string> groupNumber(std::string_view name, const std::vector<Group>& groups,
                                                  std::string* why = nullptr);
    // The number a QQ group list row is posted to: the row's own number when the account is in
    // that group, whatever the group is called now; a row without one goes by its name
    // (groupNumber). nullopt, with why set for the user, when the account is not in it.
    static std::optional<std::string> targetOf(const GroupEntry& row, const std::vector<Group>& groups,
                                               std::string* why = nullptr);

    // Posts the message into the group with number groupId; groupName is for the log. A picture
    // that cannot be read or does not decode is left out with a log line. Every refusal and
    // failure is logged with the group and the bot's own words. Delivered when every message
    // was; skipped with the reason otherwise, marked refused when the bot itself answered that
    // the send failed (or gave no message id); stopped when the run was (touched once a call
    // went out).
    SendOutcome send(std::string_view groupId, std::string_view groupName, std::string_view message,
                     Waiter& waiter);

    // The groups of the bot's account (get_group_list); nullopt, with a log line, when the bot
    // did not give them.
    std::optional<std::vector<Group>> groupList(Waiter& waiter);
    // The bot's account (get_login_info); nullopt, with a log line, when the bot did not say.
    std::optional<Account> loginInfo(Waiter& waiter);

    // What keeps posting through the bot from starting, worded for the user: the bot does not
    // answer at its address, turns the access token away, has no account logged in, or the
    // account is not in one of the listed groups. nullopt when all is well. Nothing is logged,
    // and each call waits at most timeoutSeconds, as a start check runs while the user waits.
    std::optional<std::string> startProblem(const std::vector<GroupEntry>& groups, int timeoutSeconds,
                                            std::stop_token stop = {}) const;

    const QqBotConfig& config() const { return m_config; }
    // The account the bot last said it is logged in with (its QQ number); empty until then.
    std::string account() const;

private:
    // Waits until the account's last send is sendGapMs old; false when the run was stopped.
    bool keepGap(Waiter& waiter);

    const QqBotConfig m_config;
    ActivityLog& m_log;
    const Clock& m_clock;
    PictureTest m_isPicture;
    std::mutex m_sending; // one send of the account at a time
    std::optional<std::int64_t> m_lastSend;
    mutable std::mutex m_accountMutex;
    mutable std::string m_account;
    void noteAccount(std::string userId) const;
};
