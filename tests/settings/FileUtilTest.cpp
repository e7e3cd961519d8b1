#include "settings/FileUtil.h"

#include "fakes/TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// What the folder under watch held when a write was cut short: the group and other permission
// bits of any file in it, and how often it was looked at. Set from a signal handler, which
// only makes system calls.
int g_watchedFolder = -1;
volatile sig_atomic_t g_othersBits = 0;
volatile sig_atomic_t g_looks = 0;

void lookIntoTheFolder(int)
{
    alignas(dirent64) char buffer[4096];
    ::lseek(g_watchedFolder, 0, SEEK_SET);
    for (ssize_t n; (n = ::getdents64(g_watchedFolder, buffer, sizeof buffer)) > 0;) {
        for (ssize_t pos = 0; pos < n;) {
            const auto* entry = reinterpret_cast<const dirent64*>(buffer + pos);
            struct stat st {};
            if (entry->d_name[0] != '.' &&
                ::fstatat(g_watchedFolder, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
                g_othersBits = static_cast<sig_atomic_t>(g_othersBits | (st.st_mode & 077));
            }
            pos += entry->d_reclen;
        }
    }
    g_looks = static_cast<sig_atomic_t>(g_looks + 1);
}

// Cuts every regular-file write of this process at limit bytes for its lifetime; the write that
// crosses the limit raises SIGXFSZ in the writing thread, which runs lookIntoTheFolder while
// the writer is still inside its write.
class WriteLimit {
public:
    WriteLimit(const fs::path& folder, rlim_t limit)
    {
        g_watchedFolder = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        struct sigaction look {};
        look.sa_handler = lookIntoTheFolder;
        ::sigaction(SIGXFSZ, &look, &m_oldAction);
        ::getrlimit(RLIMIT_FSIZE, &m_oldLimit);
        rlimit cut = m_oldLimit;
        cut.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &cut);
        m_oldMask = ::umask(022);
    }
    ~WriteLimit()
    {
        ::umask(m_oldMask);
        ::setrlimit(RLIMIT_FSIZE, &m_oldLimit);
        ::sigaction(SIGXFSZ, &m_oldAction, nullptr);
        ::close(g_watchedFolder);
    }
    WriteLimit(const WriteLimit&) = delete;
    WriteLimit& operator=(const WriteLimit&) = delete;

private:
    struct sigaction m_oldAction {};
    rlimit m_oldLimit{};
    mode_t m_oldMask = 0;
};

TEST(FileUtilTest, SecretFileIsNeverReadableByOthersNotEvenWhileItIsWritten)
{
    TempDir dir;
    const fs::path file = dir.path() / "cookie.qz";
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, "old=1")); // a copy others could read
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    {
        const WriteLimit limit(dir.path(), 4);
        EXPECT_FALSE(FileUtil::writeSecretFileAtomic(file, "cookie2=abcdef; _tb_token_=e5f6"));
    }
    EXPECT_GT(g_looks, 0) << "the write was not caught in the middle";
    EXPECT_EQ(g_othersBits, 0);
    EXPECT_EQ(FileUtil::readFile(file), "old=1") << "a failed write keeps the old file";

    ASSERT_TRUE(FileUtil::writeSecretFileAtomic(file, "cookie2=abcdef"));
    EXPECT_EQ(FileUtil::readFile(file), "cookie2=abcdef");
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// The names the writes give their temporary files, and names a user's files may have.
TEST(FileUtilTest, LeftoverTemporaryFilesAreKnownByTheWritersNaming)
{
    const std::pair<const char*, bool> names[] = {
        {"fsc.qz.tmp4242-0", true}, {"config.qz.tmp1-17", true}, {".tmp1-2", false},
        {"notes.tmp", false},       {"a.tmp12", false},          {"b.tmp-1", false},
        {"c.tmpx-1", false},        {"d.tmp1-2.bak", false},     {"e.tmp1-", false},
    };
    for (const auto& [name, temporary] : names) {
        EXPECT_EQ(FileUtil::isTemporaryName(name), temporary) << name;
    }
}

} // namespace
