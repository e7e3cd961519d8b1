#include "platform/linux/LinuxProcesses.h"

#include "platform/linux/Spawn.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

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

// The path a process was started as: its first argument.
std::string startedAs(const fs::path& dir)
{
    const std::string cmdline = readAll(dir / "cmdline");
    return cmdline.substr(0, cmdline.find('\0'));
}

bool samePath(const std::string& a, const std::string& b)
{
    return !a.empty() && !b.empty() && fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

// The user's running processes (not this one, not zombies) that pass wanted.
template <typename Wanted> std::vector<int> scan(Wanted wanted)
{
    std::vector<int> pids;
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
        if (pid == getpid() || isZombie(entry.path()) || !wanted(entry.path()))
            continue;
        pids.push_back(pid);
    }
    return pids;
}

// Called directly: glibc 2.36 declares pidfd_open without C linkage for C++.
int pidfdOpen(pid_t pid)
{
    return static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
}

// Kills a process that is not our child only while it still is the one that was looked at: the
// pidfd holds on to that process, so an id taken over in between is never hit.
bool killIfStill(int pid, const std::string& program)
{
    const int fd = pidfdOpen(pid);
    if (fd < 0)
        return false;
    const fs::path dir = fs::path("/proc") / std::to_string(pid);
    bool killed = false;
    if (samePath(startedAs(dir), program) && !isZombie(dir))
        killed = syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0;
    close(fd);
    return killed;
}

void appendTail(std::string& tail, const char* data, std::size_t size)
{
    tail.append(data, size);
    if (tail.size() > LinuxProcesses::kErrorTailBytes)
        tail.erase(0, tail.size() - LinuxProcesses::kErrorTailBytes);
}

// Reads what is there without waiting; false at the end of the stream or on an error.
bool drain(int fd, std::string& tail)
{
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got > 0) {
            appendTail(tail, buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

} // namespace

struct LinuxProcesses::State {
    struct Child {
        std::string program;
    };

    std::mutex mutex;
    std::condition_variable handlersDone;
    std::map<int, Child> children; // running (or ended, not yet reaped) children
    int handlersRunning = 0;
    bool closed = false;

    // The watcher of one child: waits for its end, reaps it and reports.
    void watch(int pid, int errorFd, const std::function<void(const ProcessExit&)>& onExit);
};

void LinuxProcesses::State::watch(int pid, int errorFd, const std::function<void(const ProcessExit&)>& onExit)
{
    const int process = pidfdOpen(pid);
    ProcessExit exit;
    if (errorFd >= 0)
        fcntl(errorFd, F_SETFL, fcntl(errorFd, F_GETFL) | O_NONBLOCK);
    for (;;) {
        pollfd watched[] = {{process, POLLIN, 0}, {errorFd, POLLIN, 0}};
        // Without a pidfd (an old kernel) the child is looked at every 200 ms.
        const int ready = poll(watched, 2, process >= 0 ? -1 : 200);
        if (ready < 0 && errno != EINTR)
            break;
        if (errorFd >= 0 && (watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 &&
            !drain(errorFd, exit.errorTail)) {
            close(errorFd);
            errorFd = -1;
        }
        if (process >= 0) {
            if ((watched[0].revents & POLLIN) != 0)
                break;
            continue;
        }
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0)
            break;
    }
    // What it wrote before it ended is in the pipe: the pipe may stay open in its own children.
    if (errorFd >= 0) {
        drain(errorFd, exit.errorTail);
        close(errorFd);
    }
    if (process >= 0)
        close(process);
    // Until it has ended (also when poll failed), without reaping it: reaping frees its id.
    siginfo_t ended{};
    while (waitid(P_PID, static_cast<id_t>(pid), &ended, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
    }
    int status = 0;
    {
        std::lock_guard lock(mutex);
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        children.erase(pid);
        if (closed || !onExit)
            return;
        ++handlersRunning;
    }
    if (WIFEXITED(status)) {
        exit.code = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit.signal = WTERMSIG(status);
    }
    onExit(exit);
    std::lock_guard lock(mutex);
    --handlersRunning;
    handlersDone.notify_all();
}

LinuxProcesses::LinuxProcesses() : m_state(std::make_shared<State>()) {}

LinuxProcesses::~LinuxProcesses()
{
    std::unique_lock lock(m_state->mutex);
    m_state->closed = true;
    m_state->handlersDone.wait(lock, [this] { return m_state->handlersRunning == 0; });
}

std::optional<int> LinuxProcesses::launch(const std::string& program,
                                          const std::vector<std::string>& arguments, Options options)
{
    int input[2] = {-1, -1};
    int error[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int fd : {input[0], input[1], error[0], error[1]}) {
            if (fd >= 0)
                close(fd);
        }
    };
    if ((options.input && pipe2(input, O_CLOEXEC) != 0) ||
        (options.keepErrorTail && pipe2(error, O_CLOEXEC) != 0)) {
        closeAll();
        return std::nullopt;
    }
    // The table knows the child before its watcher can reap it.
    std::unique_lock lock(m_state->mutex);
    const auto pid = Spawn::started(program, arguments, input[0], error[1]);
    if (!pid) {
        closeAll();
        return std::nullopt;
    }
    m_state->children[*pid] = {program};
    lock.unlock();
    for (int* fd : {&input[0], &error[1]}) {
        if (*fd >= 0) {
            close(*fd);
            *fd = -1;
        }
    }
    std::thread([state = m_state, pid = *pid, inputFd = input[1], errorFd = error[0],
                 text = std::move(options.input), onExit = std::move(options.onExit)]() mutable {
        if (inputFd >= 0)
            Spawn::feed(inputFd, *text);
        state->watch(pid, errorFd, onExit);
    }).detach();
    return *pid;
}

bool LinuxProcesses::running(int pid)
{
    std::lock_guard lock(m_state->mutex);
    return m_state->children.count(pid) != 0;
}

bool LinuxProcesses::end(int pid)
{
    std::lock_guard lock(m_state->mutex);
    // Not reaped yet, so the id is still this child's.
    return m_state->children.count(pid) != 0 && kill(pid, SIGKILL) == 0;
}

int LinuxProcesses::endStarted(const std::string& program)
{
    std::lock_guard lock(m_state->mutex);
    int ended = 0;
    for (const auto& [pid, child] : m_state->children) {
        if (samePath(child.program, program) && kill(pid, SIGKILL) == 0)
            ++ended;
    }
    return ended;
}

std::vector<int> LinuxProcesses::findStartedAs(const std::string& program)
{
    return scan([&program](const fs::path& dir) { return samePath(startedAs(dir), program); });
}

int LinuxProcesses::endStartedAs(const std::string& program)
{
    int ended = endStarted(program);
    for (int pid : findStartedAs(program)) {
        {
            std::lock_guard lock(m_state->mutex);
            if (m_state->children.count(pid) != 0)
                continue; // one of ours, ended above
        }
        if (killIfStill(pid, program))
            ++ended;
    }
    return ended;
}

std::vector<int> LinuxProcesses::find(const std::string& executableName)
{
    const std::string wanted = lower(baseName(executableName));
    if (wanted.empty())
        return {};
    return scan([&wanted](const fs::path& dir) { return matches(dir, wanted); });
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
