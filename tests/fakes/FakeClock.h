#pragma once

#include "platform/Clock.h"

#include <atomic>
#include <mutex>

// A clock that shows whatever time the test sets.
class FakeClock : public Clock {
public:
    void set(const LocalDateTime& t)
    {
        std::lock_guard lock(m_mutex);
        m_now = t;
    }
    std::int64_t nowMillis() const override { return 0; }
    LocalDateTime localNow() const override
    {
        std::lock_guard lock(m_mutex);
        return m_now;
    }

private:
    mutable std::mutex m_mutex;
    LocalDateTime m_now;
};
