#include "platform/freexl/FreexlWorkbookReader.h"

#include "platform/freexl/CellText.h"
#include "platform/freexl/WorkbookStream.h"
#include "text/PosixIo.h"

#include <freexl.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <optional>
#include <string_view>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define XD_SANITIZED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define XD_SANITIZED 1
#endif
#ifdef XD_SANITIZED
#include <sanitizer/common_interface_defs.h>
#endif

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

std::string cellText(const FreeXL_CellValue& value)
{
    switch (value.type) {
    case FREEXL_CELL_INT:
        return std::to_string(value.value.int_value);
    case FREEXL_CELL_DOUBLE:
        return CellText::fromNumber(value.value.double_value);
    case FREEXL_CELL_TEXT:
    case FREEXL_CELL_SST_TEXT:
    case FREEXL_CELL_DATE:
    case FREEXL_CELL_DATETIME:
    case FREEXL_CELL_TIME:
        return value.value.text_value != nullptr ? std::string(value.value.text_value) : std::string();
    default:
        return {};
    }
}

class FreexlHandle {
public:
    ~FreexlHandle()
    {
        if (m_handle != nullptr) {
            freexl_close(m_handle);
        }
    }
    const void** out() { return &m_handle; }
    const void* get() const { return m_handle; }

private:
    const void* m_handle = nullptr;
};

std::string freexlError(int code)
{
    return "文件已损坏（错误 " + std::to_string(code) + "）";
}

// The whole reading, as the child runs it.
WorkbookRead readWithFreexl(const std::string& path)
{
    FreexlHandle handle;
    const int opened = freexl_open(path.c_str(), handle.out());
    if (opened == FREEXL_FILE_NOT_FOUND) {
        return failure(Outcome::Unreadable, "无法打开文件");
    }
    if (opened == FREEXL_INVALID_CFBF_HEADER || opened == FREEXL_CFBF_INVALID_SIGNATURE) {
        return failure(Outcome::NotWorkbook, "不是Excel文件");
    }
    if (opened != FREEXL_OK) {
        return failure(Outcome::Damaged, freexlError(opened));
    }
    unsigned int protection = 0;
    if (freexl_get_info(handle.get(), FREEXL_BIFF_PASSWORD, &protection) == FREEXL_OK &&
        protection == FREEXL_BIFF_OBFUSCATED) {
        return failure(Outcome::Damaged, "文件已加密");
    }
    unsigned int sheetCount = 0;
    if (const int rc = freexl_get_info(handle.get(), FREEXL_BIFF_SHEET_COUNT, &sheetCount); rc != FREEXL_OK) {
        return failure(Outcome::Damaged, freexlError(rc));
    }
    // Every workbook has a worksheet; none found means the file's index is broken.
    if (sheetCount == 0) {
        return failure(Outcome::Damaged, "文件已损坏（没有工作表）");
    }
    WorkbookRead read;
    read.outcome = Outcome::Read;
    const auto sheets =
        static_cast<unsigned short>(std::min<std::size_t>(sheetCount, WorkbookReader::kMaxSheets));
    for (unsigned short index = 0; index < sheets; ++index) {
        Worksheet sheet;
        const char* name = nullptr;
        if (freexl_get_worksheet_name(handle.get(), index, &name) == FREEXL_OK && name != nullptr) {
            sheet.name = name;
        }
        unsigned int rows = 0;
        unsigned short columns = 0;
        int rc = freexl_select_active_worksheet(handle.get(), index);
        if (rc == FREEXL_OK) {
            rc = freexl_worksheet_dimensions(handle.get(), &rows, &columns);
        }
        if (rc != FREEXL_OK) {
            return failure(Outcome::Damaged, freexlError(rc));
        }
        // The sheet's stated size may be far larger than what it holds (a damaged file can claim
        // the whole grid), so a row ends at its last cell that holds text and the sheet at its
        // last row that holds one; only what the sheet holds is kept and handed on.
        for (unsigned int row = 0; row < rows; ++row) {
            std::vector<std::string> cells;
            for (unsigned short column = 0; column < columns; ++column) {
                FreeXL_CellValue value{};
                rc = freexl_get_cell_value(handle.get(), row, column, &value);
                if (rc != FREEXL_OK) {
                    return failure(Outcome::Damaged, freexlError(rc));
                }
                std::string text = cellText(value);
                if (!text.empty()) {
                    cells.resize(std::size_t{column} + 1);
                    cells[column] = std::move(text);
                }
            }
            sheet.rows.push_back(std::move(cells));
        }
        while (!sheet.rows.empty() && sheet.rows.back().empty()) {
            sheet.rows.pop_back();
        }
        read.sheets.push_back(std::move(sheet));
    }
    return read;
}

// The heap this process uses now (VmData), so that the child's limit counts from there.
std::size_t dataBytesInUse()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmData:")) {
            return static_cast<std::size_t>(std::strtoull(line.c_str() + 7, nullptr, 10)) * 1024;
        }
    }
    return 0;
}

// Runs in the forked child; never returns.
[[noreturn]] void runChild(const std::string& path, int out, int seconds, std::size_t dataLimit)
{
    // A crash must end the child quietly, not run handlers inherited from the program.
    for (const int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGXCPU, SIGPIPE, SIGTERM}) {
        std::signal(sig, SIG_DFL);
    }
    // Its answer goes through the pipe; what FreeXL or a sanitizer would print is not ours to show.
    if (const int devNull = ::open("/dev/null", O_WRONLY | O_CLOEXEC); devNull >= 0) {
        ::dup2(devNull, STDERR_FILENO);
        ::close(devNull);
    }
#ifdef XD_SANITIZED
    // A test harness's handler for a dying process belongs to the parent.
    __sanitizer_set_death_callback(nullptr);
#endif
    const rlimit cpu{static_cast<rlim_t>(seconds), static_cast<rlim_t>(seconds)};
    setrlimit(RLIMIT_CPU, &cpu);
    // A sanitizer's shadow memory counts as data, so the limit would refuse everything there.
#ifndef XD_SANITIZED
    if (dataLimit != 0) {
        const rlimit data{static_cast<rlim_t>(dataLimit), static_cast<rlim_t>(dataLimit)};
        setrlimit(RLIMIT_DATA, &data);
    }
#else
    (void)dataLimit;
#endif
    const std::string answer = WorkbookStream::encode(readWithFreexl(path));
    _exit(PosixIo::writeAll(out, answer) ? 0 : 1);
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
    const std::size_t dataLimit = m_limits.memoryBytes == 0 ? 0 : dataBytesInUse() + m_limits.memoryBytes;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeFds[0]);
        runChild(path, pipeFds[1], m_limits.seconds, dataLimit);
    }
    ::close(pipeFds[1]);
    if (child < 0) {
        ::close(pipeFds[0]);
        return failure(Outcome::Unreadable, "无法启动读取");
    }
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
