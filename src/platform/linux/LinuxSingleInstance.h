#pragma once

#include "platform/SingleInstance.h"

#include <map>
#include <string>

// An exclusive flock on <folder>/<name>.lock. The kernel drops the lock when the process ends,
// however it ends, so a crash never leaves a stale lock behind.
class LinuxSingleInstance : public SingleInstance {
public:
    // folder: where the lock files live; empty means PrivateFolder::defaultPath().
    explicit LinuxSingleInstance(std::string folder = {});
    ~LinuxSingleInstance() override;
    LinuxSingleInstance(const LinuxSingleInstance&) = delete;
    LinuxSingleInstance& operator=(const LinuxSingleInstance&) = delete;

    bool tryAcquire(const std::string& name) override;

    // The lock file's name for a lock name: no '/' and no "..", never empty.
    static std::string fileName(const std::string& name);

private:
    std::string m_folder;
    std::map<std::string, int> m_held; // name -> locked descriptor
};
