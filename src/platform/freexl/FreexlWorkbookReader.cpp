#include "platform/freexl/FreexlWorkbookReader.h"

#include "platform/freexl/WorkbookStream.h"
#include "platform/linux/Spawn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Outcome = WorkbookRead::Outcome;

// Every Excel 97-2003 workbook is a compound file, which starts with these bytes.
constexpr std::array<unsigned char, 8> kCompoundFileMagic = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

WorkbookRead failure(Outcome outcome, std::string detail)
{
    WorkbookRead read;
    read.outcome = outcome;
    read.detail = std::move(detail);
    return read;
}

// Whether the file starts like a workbook; nullopt when it cannot be read at all.
std::optional<bool> looksLikeWorkbook(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::array<char, kCompoundFileMagic.size()> head{};
    in.read(head.data(), head.size());
    if (in.gcount() != static_cast<std::streamsize>(head.size())) {
        return false;
    }
    return std::memcmp(head.data(), kCompoundFileMagic.data(), head.size()) == 0;
}

// Starts the reading helper with its answer going into out; nullopt when it cannot be started.
// Spawned, never forked: nothing of this threaded process but the pipe's end reaches the helper.
std::optional<pid_t> startHelper(const std::string& helper, const std::vector<std::string>& arguments,
                                 int out)
{
    // What FreeXL or a sanitizer would print is not ours to show.
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) {
        return std::nullopt;
    }
    const std::optional<int> pid = Spawn::started(helper, arguments, devNull, devNull, out);
    ::close(devNull);
    if (!pid) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*pid);
}

enum class Ending { Finished, Stopped, TimedOut, TooBig };

// Reads the child's answer until it closes its end, the run is stopped, the time is up or the
// answer grows too big; in the last three cases the child is killed.
Ending collect(int in, pid_t child, std::stop_token stop, const FreexlWorkbookReader::Limits& limits,
               std::string& answer)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(limits.seconds);
    // The child cannot be reaped while this runs, so its id cannot name another process.
    std::stop_callback onStop(stop, [child] { ::kill(child, SIGKILL); });
    std::array<char, 65536> buffer{};
    while (true) {
        if (stop.stop_requested()) {
            return Ending::Stopped;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            ::kill(child, SIGKILL);
            return Ending::TimedOut;
        }
        pollfd fd{in, POLLIN, 0};
        const int ready = ::poll(&fd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno != EINTR) {
            ::kill(child, SIGKILL);
            return Ending::Finished; // the answer is incomplete; decoding says so
        }
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return stop.stop_requested() ? Ending::Stopped : Ending::Finished;
        }
        answer.append(buffer.data(), static_cast<std::size_t>(n));
        if (answer.size() > limits.answerBytes) {
            ::kill(child, SIGKILL);
            return Ending::TooBig;
        }
    }
}

// The child's exit status, waiting for it.
int reap(pid_t child)
{
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

} // namespace

WorkbookRead FreexlWorkbookReader::read(const std::string& path, std::stop_token stop)
{
    const std::optional<bool> workbook = looksLikeWorkbook(path);
    if (!workbook) {
        return failure(Outcome::Unreadable, "无法打开文件");
    }
    if (!*workbook) {
        return failure(Outcome::NotWorkbook, "不是Excel文件");
    }
    if (stop.stop_requested()) {
        return failure(Outcome::Stopped, "已停止");
    }
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        return failure(Outcome::Unreadable, "无法启动读取");
    }
    const std::optional<pid_t> started = startHelper(
        m_helper, {path, std::to_string(m_limits.seconds), std::to_string(m_limits.memoryBytes)}, pipeFds[1]);
    ::close(pipeFds[1]);
    if (!started) {
        ::close(pipeFds[0]);
        return failure(Outcome::Unreadable, "无法启动读取");
    }
    const pid_t child = *started;
    std::string answer;
    const Ending ending = collect(pipeFds[0], child, stop, m_limits, answer);
    ::close(pipeFds[0]);
    const int status = reap(child);
    switch (ending) {
    case Ending::Stopped:
        return failure(Outcome::Stopped, "已停止");
    case Ending::TimedOut:
        return failure(Outcome::Damaged, "读取超时");
    case Ending::TooBig:
        return failure(Outcome::Damaged, "内容过多");
    case Ending::Finished:
        break;
    }
    if (WIFSIGNALED(status)) {
        return failure(Outcome::Damaged, "读取时出错（信号 " + std::to_string(WTERMSIG(status)) + "）");
    }
    std::optional<WorkbookRead> read = WorkbookStream::decode(answer);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !read) {
        return failure(Outcome::Damaged, "读取时出错");
    }
    return std::move(*read);
}
