#pragma once

#include "platform/SingleInstance.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

// Locks held by "another instance" are set up by the test; every other lock is acquired. A lock
// is its folder and name joined by '/'.
class SimSingleInstance : public SingleInstance {
public:
    bool tryAcquire(const std::string& folder, const std::string& name) override;
    std::optional<Holder> holder(const std::string& folder, const std::string& name) const override;
    void holdElsewhere(const std::string& folder, const std::string& name, Holder holder);
    std::set<std::string> held() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, Holder> m_elsewhere;
    std::set<std::string> m_held;
};
