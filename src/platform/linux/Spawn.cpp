#include "platform/linux/Spawn.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace {

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments)
{
    if (program.empty())
        return std::nullopt;
    std::vector<std::string> args;
    args.reserve(arguments.size() + 1);
    args.push_back(program);
    args.insert(args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The child starts with default signal handling, whatever this process changed.
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigdefault(&attr, &all);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::nullopt;
    return pid;
}

std::optional<int> waitFor(pid_t pid)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

} // namespace

namespace Spawn {

std::optional<int> detached(const std::string& program, const std::vector<std::string>& arguments)
{
    const auto pid = spawn(program, arguments);
    if (!pid)
        return std::nullopt;
    std::thread([p = *pid] { waitFor(p); }).detach();
    return *pid;
}

std::optional<int> run(const std::string& program, const std::vector<std::string>& arguments)
{
    const auto pid = spawn(program, arguments);
    if (!pid)
        return std::nullopt;
    return waitFor(*pid);
}

} // namespace Spawn
