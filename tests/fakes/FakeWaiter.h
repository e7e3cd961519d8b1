#pragma once

#include "platform/Waiter.h"

#include <functional>
#include <vector>

// Returns from every wait at once and records it. onWait decides whether the run goes on (it may
// also change the world between two waits); by default every wait succeeds.
class FakeWaiter : public Waiter {
public:
    FakeWaiter() = default;
    explicit FakeWaiter(std::function<bool(int call)> onWait) : m_onWait(std::move(onWait)) {}

    bool wait(std::int64_t ms) override
    {
        waits.push_back(ms);
        if (m_onWait && !m_onWait(static_cast<int>(waits.size()))) {
            m_stopped = true;
        }
        return !m_stopped;
    }
    bool stopRequested() const override { return m_stopped; }
    std::stop_token stopToken() const override { return {}; }

    std::vector<std::int64_t> waits;

private:
    std::function<bool(int)> m_onWait;
    bool m_stopped = false;
};

// Lets the first n waits pass, then stops the run.
inline FakeWaiter stopAfter(int n)
{
    return FakeWaiter([n](int call) { return call <= n; });
}
