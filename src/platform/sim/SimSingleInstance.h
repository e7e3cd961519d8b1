#pragma once

#include "platform/SingleInstance.h"

#include <mutex>
#include <set>

// Names held by "another instance" are set up by the test; every other name is acquired.
class SimSingleInstance : public SingleInstance {
public:
    bool tryAcquire(const std::string& name) override;
    void holdElsewhere(const std::string& name);
    std::set<std::string> held() const;

private:
    mutable std::mutex m_mutex;
    std::set<std::string> m_elsewhere;
    std::set<std::string> m_held;
};
