/*
 * Picks a per-user folder path and makes sure that the folder there is private.
 */
#include "platform/linux/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace PrivateFolder {

std::string defaultPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, as it would depend on the working folder.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/xuediao";
    return "/tmp/xuediao-" + std::to_string(geteuid());
}

std::optional<std::string> ensure(const std::string& path)
{
    if (path.empty())
        return std::nullopt;
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return std::nullopt;
    struct stat st {};
    // lstat does not follow a link, so a link in the folder's place is refused; so is mode 0755,
    // because 0755 & 077 is 055.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & 077) != 0)
        return std::nullopt;
    return path;
}

} // namespace PrivateFolder
