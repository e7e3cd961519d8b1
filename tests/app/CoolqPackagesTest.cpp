// The bridge packages laid out at start-up from the archives built into the program.
#include "app/CoolqPackages.h"
#include "platform/sim/SimProcesses.h"
#include "settings/FileUtil.h"
#include "settings/IniFile.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeWaiter.h"
#include "fakes/TempDir.h"

#include <zip.h>

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace {

// A zip made with minizip's writer, entries in order.
std::string zipOf(const fs::path& file, const std::vector<std::pair<std::string, std::string>>& entries)
{
    // minizip stores entry names as given, so a name such as "../outside.txt" reaches the archive
    // unchanged.
    zipFile zip = zipOpen64(file.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, bytes] : entries) {
        zipOpenNewFileInZip64(zip, name.c_str(), nullptr, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              Z_DEFAULT_COMPRESSION, 0);
        zipWriteInFileInZip(zip, bytes.data(), static_cast<unsigned>(bytes.size()));
        zipCloseFileInZip(zip);
    }
    // Closing writes the zip's central directory, so the file has to be closed before it is read
    // back.
    zipClose(zip, nullptr);
    return FileUtil::readFile(file).value_or("");
}

// Members are built in the order they are declared: paths needs dir, and processes keeps to the
// clock declared above it.
struct PackagesTest : ::testing::Test {
    TempDir dir;
    AppPaths paths{dir.path() / "xuediao"};
    FakeClock clock;
    SimProcesses processes{clock};
    FakeWaiter waiter;

    PackagesTest() { paths.createLayout(); }
};

TEST_F(PackagesTest, UnpackedOncePerVersionAfterTheRunningBridgeEnded)
{
    const auto archives = CoolqPackages::embedded();
    // This folder's bridges hold their program files; another program folder's bridge does not.
    processes.addRunning(paths.path("CQair/xuediao-qqbridge").string());
    processes.addRunning(paths.path("CQPro/xuediao-qqbridge").string());
    const int otherFolders = processes.addRunning("/home/other/xuediao/CQair/xuediao-qqbridge");
    ASSERT_TRUE(CoolqPackages::layOut(paths, archives, processes, waiter));
    EXPECT_EQ(processes.find("xuediao-qqbridge"), std::vector<int>{otherFolders});
    for (const char* package : {"CQair", "CQPro"}) {
        const fs::path program = paths.path(package) / "xuediao-qqbridge";
        ASSERT_TRUE(fs::exists(program)) << package;
        EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
        // It will hold the bot's access token and secret.
        EXPECT_EQ(fs::status(paths.path(package) / "qqbridge.ini").permissions(),
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_FALSE(fs::exists(paths.path("CQair.zip")));
    EXPECT_EQ(FileUtil::readFile(paths.coolqVersion()), CoolqPackages::version(archives));

    // The same version again: the folders are left as they are.
    ASSERT_TRUE(FileUtil::writeFileAtomic(paths.path("CQair/qqbridge.ini"), "edited by the user"));
    EXPECT_FALSE(CoolqPackages::layOut(paths, archives, processes, waiter));
    EXPECT_EQ(FileUtil::readFile(paths.path("CQair/qqbridge.ini")), "edited by the user");

    // Another version replaces the programs and keeps what the user set, adding the keys the
    // user's file lacks with their defaults.
    const fs::path remote = paths.path("CQPro/qqbridge.ini");
    ASSERT_TRUE(FileUtil::writeSecretFileAtomic(remote, "; my bot\n[onebot]\napi_url = http://10.0.0.7:3000\n"
                                                        "access_token = t0k\nevent_host = 0.0.0.0\n"
                                                        "secret = s3cret\n"));
    ASSERT_TRUE(FileUtil::writeFileAtomic(paths.path("CQPro/xuediao-qqbridge"), "old program"));
    ASSERT_TRUE(FileUtil::writeFileAtomic(paths.coolqVersion(), "2017.6.7"));
    EXPECT_TRUE(CoolqPackages::layOut(paths, archives, processes, waiter));
    EXPECT_NE(FileUtil::readFile(paths.path("CQPro/xuediao-qqbridge")), "old program");
    const std::string kept = FileUtil::readFile(remote).value_or("");
    EXPECT_TRUE(kept.starts_with("; my bot\n[onebot]\napi_url = http://10.0.0.7:3000\n")) << kept;
    const IniFile ini = IniFile::parse(kept);
    EXPECT_EQ(ini.value("onebot", "access_token"), "t0k");
    EXPECT_EQ(ini.value("onebot", "event_host"), "0.0.0.0");
    EXPECT_EQ(ini.value("onebot", "secret"), "s3cret");
    EXPECT_EQ(ini.value("onebot", "event_port"), "5701");
    EXPECT_EQ(ini.value("xuediao", "log_file"), "data/qqbridge.log");
    EXPECT_EQ(fs::status(remote).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_TRUE(
        FileUtil::readFile(paths.path("CQair/qqbridge.ini")).value_or("").starts_with("edited by the user"));
    EXPECT_FALSE(fs::exists(paths.path("CQPro/qqbridge.ini.previous")));
}

TEST_F(PackagesTest, ADamagedOrHostileArchiveLeavesNoMarkerAndNothingOutside)
{
    const std::string hostile =
        zipOf(dir.path() / "hostile.zip", {{"ok.txt", "fine"}, {"../outside.txt", "no"}, {"/abs.txt", "no"}});
    // One archive can be opened but has bad entry names, the other is no zip at all.
    const std::vector<CoolqPackages::Archive> archives = {{"CQair", "CQair.zip", hostile},
                                                          {"CQPro", "CQpro.zip", "not a zip"}};
    EXPECT_FALSE(CoolqPackages::layOut(paths, archives, processes, waiter));
    // The good entry is unpacked although the call as a whole fails.
    EXPECT_EQ(FileUtil::readFile(paths.path("CQair/ok.txt")), "fine");
    // Followed literally from the CQair folder, "../outside.txt" would land here, one level up.
    EXPECT_FALSE(fs::exists(paths.root() / "outside.txt"));
    EXPECT_FALSE(fs::exists("/abs.txt"));
    // Without a marker, a later call can't take the half-filled folders for a finished version.
    EXPECT_FALSE(fs::exists(paths.coolqVersion()));
}

} // namespace
