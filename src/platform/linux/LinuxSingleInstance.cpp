#include "platform/linux/LinuxSingleInstance.h"

#include "platform/linux/PrivateFolder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <utility>

LinuxSingleInstance::LinuxSingleInstance(std::string folder)
    : m_folder(folder.empty() ? PrivateFolder::defaultPath() : std::move(folder))
{
}

LinuxSingleInstance::~LinuxSingleInstance()
{
    for (const auto& [name, fd] : m_held)
        close(fd);
}

std::string LinuxSingleInstance::fileName(const std::string& name)
{
    std::string safe;
    for (char c : name)
        safe += (c == '/' || c == '\0') ? '_' : c;
    for (std::size_t at = safe.find(".."); at != std::string::npos; at = safe.find("..", at))
        safe.replace(at, 2, "__");
    return (safe.empty() ? "instance" : safe) + ".lock";
}

bool LinuxSingleInstance::tryAcquire(const std::string& name)
{
    if (m_held.contains(name))
        return true;
    // Without a place for the lock the program still runs: refusing would end it silently.
    const auto folder = PrivateFolder::ensure(m_folder);
    if (!folder)
        return true;
    const std::string path = *folder + "/" + fileName(name);
    // Close-on-exec: programs we start must not inherit, and so keep, the lock.
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    m_held[name] = fd;
    return true;
}
