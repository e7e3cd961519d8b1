#include "platform/linux/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace PrivateFolder {

std::string defaultPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/xuediao";
    return "/tmp/xuediao-" + std::to_string(geteuid());
}

std::string problem(const std::string& path)
{
    if (path.empty())
        return "no folder given";
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0)
        return path + ": " + std::strerror(errno);
    if (S_ISLNK(st.st_mode))
        return path + " is a symbolic link";
    if (!S_ISDIR(st.st_mode))
        return path + " is not a folder";
    if (st.st_uid != geteuid())
        return path + " belongs to user " + std::to_string(st.st_uid) + ", not " + std::to_string(geteuid());
    if ((st.st_mode & 07777) != 0700) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " has mode " + mode + ", not 0700";
    }
    return {};
}

std::optional<std::string> ensure(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    if (mkdir(path.c_str(), 0700) == 0) {
        // The umask may have taken bits away; the folder is ours, so it gets exactly 0700.
        if (chmod(path.c_str(), 0700) != 0)
            return std::nullopt;
    } else if (errno != EEXIST) {
        return std::nullopt;
    }
    if (!problem(path).empty())
        return std::nullopt;
    return path;
}

} // namespace PrivateFolder
