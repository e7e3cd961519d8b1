#include "platform/linux/LinuxSingleInstance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <ctime>
#include <filesystem>

namespace {

std::string lockPath(const std::string& folder, const std::string& name)
{
    return (std::filesystem::path(folder) / LinuxSingleInstance::fileName(name)).string();
}

// A regular file only: a link or a pipe planted under the name is not followed or waited on.
int openLockFile(const std::string& path, int mode)
{
    const int fd = open(path.c_str(), mode | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0644);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

std::string localTimeNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = "";
    if (localtime_r(&now, &local) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void writeHolder(int fd)
{
    const std::string line = std::to_string(getpid()) + " " + localTimeNow() + "\n";
    if (ftruncate(fd, 0) != 0)
        return;
    // One write of the whole line: a reader sees all of it, nothing, or a line without its end,
    // which it ignores.
    if (pwrite(fd, line.data(), line.size(), 0) != static_cast<ssize_t>(line.size())) {
        [[maybe_unused]] const int ignored = ftruncate(fd, 0);
    }
}

std::optional<SingleInstance::Holder> parseHolder(const std::string& text)
{
    const auto space = text.find(' ');
    if (space == std::string::npos || text.empty() || text.back() != '\n')
        return std::nullopt;
    SingleInstance::Holder holder;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + space, holder.pid);
    if (ec != std::errc() || end != text.data() + space || holder.pid <= 0)
        return std::nullopt;
    holder.started = text.substr(space + 1, text.size() - space - 2);
    return holder;
}

} // namespace

LinuxSingleInstance::~LinuxSingleInstance()
{
    for (const auto& [path, fd] : m_held)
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

bool LinuxSingleInstance::tryAcquire(const std::string& folder, const std::string& name)
{
    const std::string path = lockPath(folder, name);
    if (m_held.contains(path))
        return true;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // Close-on-exec: programs we start must not inherit, and so keep, the lock. A file we may
    // only read still locks; we just cannot write ourselves down in it.
    int fd = openLockFile(path, O_RDWR | O_CREAT);
    if (fd < 0 && errno == EACCES)
        fd = openLockFile(path, O_RDONLY);
    // Without a lock file the program still runs: refusing would end it for a reason it cannot
    // name, and a folder it cannot write to shows itself soon enough.
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return false;
    }
    writeHolder(fd);
    m_held[path] = fd;
    return true;
}

std::optional<SingleInstance::Holder> LinuxSingleInstance::holder(const std::string& folder,
                                                                  const std::string& name) const
{
    const std::string path = lockPath(folder, name);
    const int fd = openLockFile(path, O_RDONLY);
    if (fd < 0)
        return std::nullopt;
    std::optional<Holder> holder;
    // A shared lock we can take means nobody holds the exclusive one: what the file says is old.
    if (!m_held.contains(path) && flock(fd, LOCK_SH | LOCK_NB) == 0) {
        close(fd);
        return std::nullopt;
    }
    char buffer[128];
    const ssize_t size = pread(fd, buffer, sizeof buffer, 0);
    close(fd);
    if (size > 0)
        holder = parseHolder(std::string(buffer, static_cast<std::size_t>(size)));
    return holder;
}
