#pragma once

#include <atomic>
#include <cstdint>

// The number of entries the send engine has posted this session. The engine counts; the activity
// log shows the value on the status line with every line it adds.
class SentCounter {
public:
    void increment() { m_value.fetch_add(1); }
    std::int64_t value() const { return m_value.load(); }

private:
    std::atomic<std::int64_t> m_value{0};
};
