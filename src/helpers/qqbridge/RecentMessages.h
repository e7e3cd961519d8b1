#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <set>
#include <string>

// The ids of the latest group messages, so that an event a bot posts again (it retries when an
// answer was slow or lost) is forwarded once. Only the newest kCapacity ids are kept.
class RecentMessages {
public:
    static constexpr std::size_t kCapacity = 4096;

    // False when the message was seen already; a message without an id is always new.
    bool firstTime(const std::string& group, const std::string& messageId);

private:
    std::deque<std::string> m_order;
    std::set<std::string, std::less<>> m_seen;
};
