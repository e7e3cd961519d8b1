#pragma once

#include "platform/Clock.h"
#include "platform/Power.h"

#include <cstdint>
#include <mutex>
#include <vector>

// Records each shutdown request (its virtual time) instead of acting on it.
class SimPower : public Power {
public:
    explicit SimPower(const Clock& clock, bool granted = true);
    bool shutDown(std::stop_token stop) override;
    std::vector<std::int64_t> requests() const;

private:
    mutable std::mutex m_mutex;
    const Clock& m_clock;
    bool m_granted;
    std::vector<std::int64_t> m_requests;
};
