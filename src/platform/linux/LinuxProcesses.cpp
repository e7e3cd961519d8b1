/*
 * Starts programs through Spawn and looks up running ones by walking /proc. A search reduces the
 * wanted name to its lower-case last component, then passes each numeric folder through cheap
 * tests first (owner, own pid, zombie) and the name comparison last. Ending by name is that same
 * search followed by a kill for each pid found. No state is kept between calls, and a process that
 * disappears midway simply does not match.
 */
#include "platform/linux/LinuxProcesses.h"

#include "platform/linux/Spawn.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

// Folds ASCII letters only, so the result does not depend on the locale and the bytes of UTF-8
// names pass unchanged.
std::string lower(std::string text)
{
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The last component of a Unix or Windows path (programs run through Wine keep the latter).
std::string baseName(const std::string& path)
{
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// What a /proc file holds, or what could be read of it: a process may end while it is being looked
// at, and reading its files then fails with ESRCH (a stream would throw from its buffer).
std::string readAll(const fs::path& path)
{
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return text;
    char buffer[4096];
    ssize_t got = 0;
    while ((got = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(fd);
    return text;
}

bool isZombie(const fs::path& dir)
{
    // "pid (comm) S ...": the state follows the last ')'.
    const std::string stat = readAll(dir / "stat");
    // The search runs from the end because the name may itself hold ')'. In "7 (a) b) S 1" the
    // last ')' is followed by a space and then the state S. An unreadable or cut-off stat counts
    // as a zombie, which leaves a vanished process out.
    const std::size_t close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() || stat[close + 2] == 'Z';
}

bool matches(const fs::path& dir, const std::string& wanted)
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink(dir / "exe", ec);
    if (!ec && lower(exe.filename().string()) == wanted)
        return true;
    // The exe link names the interpreter or loader when a program runs through one, so the first
    // argument gets its own chance. Arguments are separated by zero bytes.
    const std::string cmdline = readAll(dir / "cmdline");
    const std::string argv0 = cmdline.substr(0, cmdline.find('\0'));
    if (!argv0.empty() && lower(baseName(argv0)) == wanted)
        return true;
    // Last resort: the kernel cuts this name to 15 characters, so a longer wanted name can match
    // only by the two tests above.
    std::string comm = readAll(dir / "comm");
    if (!comm.empty() && comm.back() == '\n')
        comm.pop_back();
    return lower(comm) == wanted;
}

} // namespace

std::optional<int> LinuxProcesses::start(const std::string& program,
                                         const std::vector<std::string>& arguments)
{
    return Spawn::detached(program, arguments);
}

std::optional<int> LinuxProcesses::startWithInput(const std::string& program,
                                                  const std::vector<std::string>& arguments,
                                                  const std::string& input)
{
    return Spawn::detachedWithInput(program, arguments, input);
}

std::vector<int> LinuxProcesses::find(const std::string& executableName)
{
    std::vector<int> pids;
    const std::string wanted = lower(baseName(executableName));
    // A name ending in a separator, such as "/usr/bin/", leaves nothing to look for.
    if (wanted.empty())
        return pids;
    const uid_t me = geteuid();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        struct stat st {};
        if (stat(entry.path().c_str(), &st) != 0 || st.st_uid != me)
            continue;
        const int pid = std::stoi(name);
        // Leaving out this process keeps endByName from killing its own caller when the names are
        // equal.
        if (pid == getpid() || isZombie(entry.path()) || !matches(entry.path(), wanted))
            continue;
        pids.push_back(pid);
    }
    return pids;
}

int LinuxProcesses::endByName(const std::string& executableName)
{
    int ended = 0;
    for (int pid : find(executableName)) {
        // A process that ended since the search makes kill fail and is not counted.
        if (kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}
