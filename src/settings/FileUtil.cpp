#include "settings/FileUtil.h"

#include "text/PosixIo.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileUtil {
namespace {

constexpr mode_t kEveryone = 0644;
constexpr mode_t kOwnerOnly = 0600;

// The temporary file is made with its final mode, so no copy is ever readable by more users
// than the file itself.
constexpr std::string_view kTemporaryMark = ".tmp";

bool allDigits(std::string_view text)
{
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool writeAtomic(const std::filesystem::path& path, std::string_view bytes, mode_t mode)
{
    static std::atomic<unsigned> counter{0};
    std::error_code ec;
    if (path.has_parent_path()) {
        std::filesystem::create_directories(path.parent_path(), ec);
    }
    std::filesystem::path tmp = path;
    tmp += std::string(kTemporaryMark) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    // A leftover temporary file of the same name keeps its own mode: set it before any byte.
    const bool modeSet = mode != kOwnerOnly || ::fchmod(fd, mode) == 0;
    const bool written = modeSet && PosixIo::writeAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed || ::rename(tmp.c_str(), path.c_str()) != 0) {
        std::filesystem::remove(tmp, ec);
        return false;
    }
    return true;
}

} // namespace

std::optional<std::string> readFile(const std::filesystem::path& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string bytes;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        bytes.reserve(static_cast<std::size_t>(st.st_size));
    }
    // Read to the end rather than trusting the size: the file may grow or shrink meanwhile.
    char block[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        bytes.append(block, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

bool writeFileAtomic(const std::filesystem::path& path, std::string_view bytes)
{
    return writeAtomic(path, bytes, kEveryone);
}

bool writeSecretFileAtomic(const std::filesystem::path& path, std::string_view bytes)
{
    return writeAtomic(path, bytes, kOwnerOnly);
}

bool isTemporaryName(std::string_view fileName)
{
    const std::size_t mark = fileName.rfind(kTemporaryMark);
    if (mark == std::string_view::npos || mark == 0) {
        return false;
    }
    const std::string_view numbers = fileName.substr(mark + kTemporaryMark.size());
    const std::size_t dash = numbers.find('-');
    return dash != std::string_view::npos && allDigits(numbers.substr(0, dash)) &&
           allDigits(numbers.substr(dash + 1));
}

std::size_t removeLeftoverTemporaries(const std::filesystem::path& folder)
{
    namespace fs = std::filesystem;
    std::vector<fs::path> leftovers;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec) && isTemporaryName(it->path().filename().string())) {
            leftovers.push_back(it->path());
        }
    }
    std::size_t removed = 0;
    for (const fs::path& file : leftovers) {
        removed += fs::remove(file, ec) ? 1 : 0;
    }
    return removed;
}

} // namespace FileUtil
