/*
 * Creates a uniquely named file, writes the given bytes and ties its removal to an object's
 * lifetime. A non-empty m_path means the object owns a file; moving hands that ownership on and
 * leaves the source empty.
 */
#include "tools/PrivateTempFile.h"

#include "text/PosixIo.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <utility>

#include <unistd.h>

std::optional<PrivateTempFile> PrivateTempFile::create(const std::filesystem::path& folder,
                                                       std::string_view prefix, std::string_view suffix,
                                                       std::string_view bytes)
{
    std::string name = (folder / (std::string(prefix) + "XXXXXX" + std::string(suffix))).string();
    // mkstemps creates the file exclusively, with mode 0600.
    const int fd = ::mkstemps(name.data(), static_cast<int>(suffix.size()));
    if (fd < 0) {
        return std::nullopt;
    }
    // Ownership is taken before the first write, so a failure return below also deletes the file.
    PrivateTempFile file{std::filesystem::path(name)};
    const bool written = PosixIo::writeAll(fd, bytes);
    // close runs first in the test, so the descriptor is released even after a failed write; its
    // own error counts too, as it can report a delayed write failure.
    if (::close(fd) != 0 || !written) {
        return std::nullopt; // file's destructor removes what was written
    }
    return file;
}

std::filesystem::path PrivateTempFile::systemFolder()
{
    std::error_code ec;
    std::filesystem::path folder = std::filesystem::temp_directory_path(ec);
    return ec ? std::filesystem::path("/tmp") : folder;
}

PrivateTempFile::~PrivateTempFile()
{
    remove();
}

PrivateTempFile::PrivateTempFile(PrivateTempFile&& other) noexcept : m_path(std::exchange(other.m_path, {}))
{
}

PrivateTempFile& PrivateTempFile::operator=(PrivateTempFile&& other) noexcept
{
    if (this != &other) {
        remove();
        m_path = std::exchange(other.m_path, {});
    }
    return *this;
}

void PrivateTempFile::remove()
{
    if (!m_path.empty()) {
        // The error_code overload does not throw, which the destructor and the noexcept move
        // assignment rely on.
        std::error_code ec;
        std::filesystem::remove(m_path, ec);
        m_path.clear();
    }
}
