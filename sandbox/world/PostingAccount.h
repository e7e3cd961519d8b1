#pragma once

#include "world/WorldPlan.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>

// The program's own account of what it posted, read from its activity log: a rehearsal on a
// real desktop cannot look into the chat clients. Every deal has reached every group once the
// program logged sending it to each group and finishing the channel for each deal, with no line
// saying a paste, a window or a deal was given up.
class PostingAccount {
public:
    struct Verdict {
        std::size_t expected = 0; // deals × groups
        std::size_t posted = 0;   // of them, logged as sent
        std::optional<std::string> fault;
        std::string missing; // the groups still short of deals, for a time-out
        bool complete() const { return !fault && posted == expected && finished; }
        bool finished = false; // every channel logged its end for every deal
    };

    explicit PostingAccount(const WorldPlan& plan);

    // One activity-log line, from any thread.
    void add(const std::string& line);
    Verdict judge() const;

private:
    const WorldPlan& m_plan;
    mutable std::mutex m_mutex;
    std::map<std::string, std::size_t> m_sends; // "QQ群|name" → sending lines
    std::size_t m_qqFinished = 0;
    std::size_t m_weChatFinished = 0;
    std::optional<std::string> m_fault;
};
