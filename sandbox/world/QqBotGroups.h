#pragma once

#include "fakes/FakeOneBot.h"
#include "platform/sim/SimDesktop.h"
#include "settings/ServiceConfig.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// The world's QQ bot for posting: a OneBot v11 bot (FakeOneBot, as NapCat answers) on 127.0.0.1
// whose account is in the QQ groups the program posts into, numbered as WorldPlan numbers them,
// and in one more group no list names. It checks an access token of its own. What the groups
// received reads as the simulated clients' messages do (client DeliveryCheck::kQqBot), each
// picture the bot decoded written to a file in the picture folder; the bot forgets them once
// read, so that a long run keeps its memory flat. Lives on the UI thread.
class QqBotGroups {
public:
    // A group of the bot's account that no list of the program names.
    static constexpr const char* kOtherGroup = "QQ·闲聊群";
    static constexpr const char* kOtherGroupNumber = "600199999";

    QqBotGroups();
    QqBotGroups(const QqBotGroups&) = delete;
    QqBotGroups& operator=(const QqBotGroups&) = delete;

    // The bot in the groups, the picture folder created; false when it could not start.
    bool start(const std::vector<std::string>& groups, std::filesystem::path pictureFolder);
    // The clock the messages are stamped with (Unix ms): the program's, on virtual time.
    void setTimeSource(std::function<std::int64_t()> now);
    // The [qqbot] values of services.ini that point the program at the bot.
    void configure(ServiceConfig& services, int sendGapMs) const;
    // For a long run: the bot's server keeps only its newest n requests (each send carries its
    // pictures).
    void keepLast(std::size_t n) { m_bot.api().keepLast(n); }

    // Every message the bot's groups received so far, in order.
    std::vector<SimMessage> delivered() const;
    FakeOneBot& bot() { return m_bot; }

private:
    std::string pictureFile(const std::string& bytes) const;

    const std::string m_token;
    mutable FakeOneBot m_bot; // read by delivered(), which takes what it received
    std::vector<FakeOneBot::Group> m_groups;
    std::filesystem::path m_pictureFolder;
    mutable std::mutex m_mutex;
    mutable std::vector<SimMessage> m_delivered;
    mutable std::size_t m_pictures = 0;
};
