#pragma once

#include "platform/SingleInstance.h"

#include <map>
#include <string>

// An exclusive flock on <folder>/<name>.lock. The kernel drops the lock when the process ends,
// however it ends, so a crash never leaves a stale lock behind. The lock belongs to the file, so
// a folder reached through a link or under another path is still the same folder. The holder
// writes "<pid> <local time>\n" into the file; a refused start reads it back.
class LinuxSingleInstance : public SingleInstance {
public:
    LinuxSingleInstance() = default;
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    bool tryAcquire(const std::string& folder, const std::string& name) override;
    std::optional<Holder> holder(const std::string& folder, const std::string& name) const override;

    // The lock file's name for a lock name: no '/' and no "..", never empty.
    static std::string fileName(const std::string& name);

private:
    std::map<std::string, int> m_held; // lock file path -> locked descriptor
};
