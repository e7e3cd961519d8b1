#pragma once

#include "fakes/FakeH5Gateway.h"
#include "platform/sim/SimDesktop.h"
#include "world/WorldPlan.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Whether the deals of the plan reached every simulated group as the program should post them:
// each deal once, with the affiliate link the fakes handed out for the group's channel instead
// of the product's own links, and with the deal's own picture (in the same message, or in the
// picture message just before it, as WeChat and mobile Taobao send them). A mobile-Taobao group
// gets the picture's address, the item's own. The QQ groups' messages come from the QQ client's
// windows and from the world's QQ bot alike; a deal must come the way the plan posts QQ groups
// (an announcement may come either way), and nothing may reach a group of the bot that the plan
// does not name.
class DeliveryCheck {
public:
    // The client of the mobile-Taobao groups' messages (their group is the title).
    static constexpr const char* kMobileTaobao = "手淘";
    // The client of the messages the QQ bot's groups received (their group is the group's name).
    static constexpr const char* kQqBot = "QQ机器人";

    // What the gateway took for the plan's mobile-Taobao groups, as messages of those groups
    // (a picture call and a text call each one message), appended to messages.
    static void addMobileMessages(std::vector<SimMessage>& messages, const FakeH5Gateway& gateway,
                                  const WorldPlan& plan);

    struct Verdict {
        std::size_t expected = 0;                 // deals × groups
        std::size_t arrived = 0;                  // of them, arrived as they should
        std::optional<std::string> fault;         // the first message that is wrong
        std::vector<std::size_t> incomplete;      // the deals some group has not received yet
        std::vector<std::size_t> partial;         // of them, those some group has received
        std::size_t heldBack = 0;                 // the deliveries the partial deals still lack
        std::vector<std::size_t> lackingOnlyInQq; // of the partial deals, those only QQ groups lack
        std::size_t announcements = 0;            // announcements × groups arrived
        bool complete() const { return !fault && arrived == expected; }
    };

    // The plan may grow while the check is in use (a day of sending invents deals as it goes).
    explicit DeliveryCheck(const WorldPlan& plan);

    // A message every group is to receive once besides the deals (a scheduled announcement):
    // a message holding the text counts as it, not as a deal.
    void expectAnnouncement(std::string text);
    std::size_t groupCount() const { return m_targets.size(); }

    // delivered holds the chat clients' messages and the mobile-Taobao groups' alike.
    Verdict judge(const std::vector<SimMessage>& delivered) const;
    // The link a group of the client gets for the deal.
    std::string expectedLink(const SampleDeal& deal, const std::string& client) const;

private:
    struct Target {
        std::string client;
        std::string group;
    };

    // Which deal the message is about; nullopt when it carries no expected link.
    std::optional<std::size_t> dealOf(const SimMessage& message, const std::string& client) const;
    // Indexes the expected links of deals added since the last call.
    void indexDeals() const;
    bool pictureShows(const std::string& picture, std::size_t deal) const;
    // Counts what arrived in the verdict and reached (per deal); the group's first fault.
    std::optional<std::string> checkGroup(const Target& target, const std::vector<SimMessage>& messages,
                                          Verdict& verdict, std::vector<std::size_t>& reached) const;

    const WorldPlan& m_plan;
    std::vector<Target> m_targets;
    std::vector<std::string> m_announcements;
    // Expected link → deal, by client; pictures already looked at (path and deal → whether it
    // shows the deal). judge() looks at every message each time, so both are kept.
    mutable std::size_t m_indexed = 0;
    mutable std::map<std::string, std::map<std::string, std::size_t>> m_byLink;
    mutable std::map<std::pair<std::string, std::size_t>, bool> m_pictures;
};
