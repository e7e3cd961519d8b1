#include "platform/linux/PrivateFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace PrivateFolder {

std::string defaultPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative value is ignored, as it would depend on the working folder.
    if (runtime && runtime[0] == '/')
        return std::string(runtime) + "/xuediao";
    return "/tmp/xuediao-" + std::to_string(geteuid());
}

std::string forProgramFolder(const std::string& programFolder)
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::weakly_canonical(programFolder, error);
    if (error)
        folder = std::filesystem::absolute(programFolder);
    // FNV-1a over the path's bytes: short, and the same in every build and process.
    std::uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : folder.string()) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "folder-%016llx", static_cast<unsigned long long>(hash));
    return defaultPath() + "/" + name;
}

std::string mailboxPath()
{
    const char* given = std::getenv(kMailboxFolderVariable);
    if (given && given[0] == '/')
        return given;
    return defaultPath();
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
    if (mkdir(path.c_str(), 0700) != 0 && errno == ENOENT) {
        // One level up first (the per-user folder of a program folder's mailbox folder).
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        if (parent.empty() || parent == path || !ensure(parent.string()))
            return std::nullopt;
    }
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
