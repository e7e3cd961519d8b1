#pragma once

#include "platform/sim/SimDesktop.h"
#include "world/WorldPlan.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Whether the deals of the plan reached every simulated group as the program should post them:
// each deal once, with the affiliate link the fakes handed out for the group's channel instead
// of the product's own links, and with the deal's own picture (in the same message, or in the
// picture message just before it, as WeChat and mobile Taobao send them). A mobile-Taobao group
// gets the picture's address, the item's own.
class DeliveryCheck {
public:
    // The client of the mobile-Taobao groups' messages (their group is the title).
    static constexpr const char* kMobileTaobao = "手淘";

    struct Verdict {
        std::size_t expected = 0;         // deals × groups
        std::size_t arrived = 0;          // of them, arrived as they should
        std::optional<std::string> fault; // the first message that is wrong
        bool complete() const { return !fault && arrived == expected; }
    };

    explicit DeliveryCheck(const WorldPlan& plan);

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
    std::optional<std::string> checkGroup(const Target& target, const std::vector<SimMessage>& messages,
                                          std::size_t& arrived) const;

    const WorldPlan& m_plan;
    std::vector<Target> m_targets;
};
