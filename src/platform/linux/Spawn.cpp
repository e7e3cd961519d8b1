#include "platform/linux/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <thread>

extern char** environ;

namespace {

std::optional<pid_t> spawn(const std::string& program, const std::vector<std::string>& arguments,
                           int stdinFd = -1, int stderrFd = -1, int stdoutFd = -1)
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, STDIN_FILENO);
    if (stderrFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stderrFd, STDERR_FILENO);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, STDOUT_FILENO);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return std::nullopt;
    return pid;
}

std::optional<int> waitFor(pid_t pid)
{
    int status = 0;
    // A signal handler may interrupt the wait, which is then simply repeated.
    while (waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return std::nullopt;
    }
    if (!WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

// Whether the child ended within limit, before stop was triggered. It is not reaped here.
bool waitWithin(pid_t pid, std::chrono::milliseconds limit, const std::stop_token& stop)
{
    // Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
    const int process = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    const int stopped = eventfd(0, EFD_CLOEXEC);
    bool ended = false;
    if (process >= 0 && stopped >= 0) {
        // The callback turns a stop request into a readable descriptor that wakes poll. If stop
        // was already requested, it runs right here. Its destructor waits for a callback still
        // running in another thread, so it must go out of scope before stopped is closed below.
        const std::stop_callback onStop(stop, [stopped] {
            const std::uint64_t one = 1;
            [[maybe_unused]] const ssize_t written = write(stopped, &one, sizeof one);
        });
        const auto deadline = std::chrono::steady_clock::now() + limit;
        for (;;) {
            // The remaining time is worked out anew on each round, so interruptions do not extend
            // the limit.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            pollfd watched[] = {{process, POLLIN, 0}, {stopped, POLLIN, 0}};
            const int ready =
                poll(watched, 2, static_cast<int>(std::min<std::int64_t>(left.count(), 60'000)));
            if (ready < 0 && errno != EINTR)
                break;
            if (ready > 0) {
                // When the child's end and a stop arrive together, the end counts.
                ended = (watched[0].revents & POLLIN) != 0;
                break;
            }
        }
    }
    if (process >= 0)
        close(process);
    if (stopped >= 0)
        close(stopped);
    return ended;
}

} // namespace

namespace Spawn {

// Writes everything it can; a reader that went away only ends the writing. SIGPIPE is blocked in
// this thread, so the write fails with EPIPE instead of ending the program.
void feed(int fd, const std::string& input)
{
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    std::size_t done = 0;
    while (done < input.size()) {
        const ssize_t n = write(fd, input.data() + done, input.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    // Closing the write end is what tells the child that its input is complete.
    close(fd);
}

std::optional<int> started(const std::string& program, const std::vector<std::string>& arguments, int stdinFd,
                           int stderrFd, int stdoutFd)
{
    return spawn(program, arguments, stdinFd, stderrFd, stdoutFd);
}

std::optional<int> detached(const std::string& program, const std::vector<std::string>& arguments)
{
    const auto pid = spawn(program, arguments);
    if (!pid)
        return std::nullopt;
    // Without a waiting thread the ended child would stay a zombie for as long as this process
    // runs.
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

std::optional<int> runWithin(const std::string& program, const std::vector<std::string>& arguments,
                             std::chrono::milliseconds limit, std::stop_token stop)
{
    // Checked before the start, so a request already cancelled never runs at all.
    if (stop.stop_requested())
        return std::nullopt;
    const auto pid = spawn(program, arguments);
    if (!pid)
        return std::nullopt;
    if (waitWithin(*pid, limit, stop))
        return waitFor(*pid);
    // Not answered in time: the request is withdrawn rather than left to act later.
    kill(*pid, SIGTERM);
    std::thread([p = *pid] { waitFor(p); }).detach();
    return std::nullopt;
}

} // namespace Spawn
