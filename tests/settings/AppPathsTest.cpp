#include "SettingsFakes.h"

#include "settings/AppPaths.h"
#include "settings/InstallLayout.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

TEST(AppPaths, RootComesFromOptionThenVariableThenWritableExeFolderThenDataHome)
{
    TempDir exe;
    TempDir readOnly;
    ::chmod(readOnly.path().c_str(), 0500);
    const bool canWriteAnyway = ::access(readOnly.path().c_str(), W_OK) == 0; // running as root
    using Sources = AppPaths::RootSources;
    struct Case {
        const char* name;
        Sources sources;
        std::filesystem::path expected;
    };
    const Case cases[] = {
        {"option", Sources{"/opt/r", "/env/r", exe.path(), "/xdg", "/home/u"}, "/opt/r"},
        {"variable", Sources{std::nullopt, "/env/r", exe.path(), "/xdg", "/home/u"}, "/env/r"},
        {"empty variable", Sources{std::nullopt, "", exe.path(), "/xdg", "/home/u"}, exe.path()},
        {"writable exe folder", Sources{std::nullopt, std::nullopt, exe.path(), "/xdg", "/home/u"},
         exe.path()},
        {"data home", Sources{std::nullopt, std::nullopt, "", "/xdg", "/home/u"}, "/xdg/xuediao"},
        {"home", Sources{std::nullopt, std::nullopt, "", std::nullopt, "/home/u"},
         "/home/u/.local/share/xuediao"},
        {"installed, writable exe folder",
         Sources{std::nullopt, std::nullopt, exe.path(), "/xdg", "/home/u", true}, "/xdg/xuediao"},
        {"installed, variable", Sources{std::nullopt, "/env/r", exe.path(), "/xdg", "/home/u", true},
         "/env/r"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppPaths::resolveRoot(c.sources), c.expected) << c.name;
    }
    if (!canWriteAnyway) {
        EXPECT_EQ(AppPaths::resolveRoot(Sources{std::nullopt, std::nullopt, readOnly.path(), "/xdg", "/h"}),
                  "/xdg/xuediao");
    }
    ::chmod(readOnly.path().c_str(), 0700);

    const std::string args[] = {"xuediao", "--verbose", "--root", "/from/args"};
    EXPECT_EQ(AppPaths::fromProcess(args).rootOption, std::filesystem::path("/from/args"));
    const std::string joined[] = {"xuediao", "--root=/joined"};
    EXPECT_EQ(AppPaths::fromProcess(joined).rootOption, std::filesystem::path("/joined"));
}

TEST(InstallLayout, AProgramBesideItsSharedDataIsInstalledUnderItsPrefix)
{
    TempDir tree;
    const auto& t = tree.path();
    for (const char* folder :
         {"usr/bin", "usr/share/xuediao", "build/src/app", "home/bin", "opt/xuediao/share/xuediao"}) {
        std::filesystem::create_directories(t / folder);
    }
    struct Case {
        const char* executable;
        bool installed;
        const char* helperDir;
        const char* dataDir;
    };
    const Case cases[] = {
        {"usr/bin/xuediao", true, "usr/lib/xuediao", "usr/share/xuediao"},
        {"build/src/app/xuediao", false, "build/src/app", ""},
        // A bin folder without the shared data, and the data beside a folder not named bin.
        {"home/bin/xuediao", false, "home/bin", ""},
        {"opt/xuediao/xuediao", false, "opt/xuediao", ""},
    };
    for (const Case& c : cases) {
        const auto layout = InstallLayout::forExecutable(t / c.executable);
        EXPECT_EQ(layout.installed(), c.installed) << c.executable;
        EXPECT_EQ(layout.helperDir(), t / c.helperDir) << c.executable;
        EXPECT_EQ(layout.dataDir(), *c.dataDir ? t / c.dataDir : std::filesystem::path()) << c.executable;
    }
    EXPECT_EQ(InstallLayout::forExecutable(t / "usr/bin/xuediao").helper("xuediao-login"),
              t / "usr/lib/xuediao/xuediao-login");
}

TEST(AppPaths, DocumentedPathsLandUnderTheRoot)
{
    TempDir root;
    const AppPaths paths(root.path());
    EXPECT_EQ(paths.path("cache\\api"), root.path() / "cache/api");
    EXPECT_EQ(paths.path("\\config\\cookie.qz"), paths.cookie());
    EXPECT_EQ(paths.pool(), root.path() / "config/fsc.qz");
    ASSERT_TRUE(paths.createLayout());
    for (const auto& folder :
         {paths.config(), paths.cacheApi(), paths.cacheImages(), paths.cacheQuan(), paths.cacheItem(),
          paths.cacheMemory(), paths.qqGroupShortcuts(), paths.helpers(), paths.coolqAir(), paths.coolqPro(),
          paths.qzone(), paths.html()}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
}

TEST(AppPaths, FileNamesFromOutsideStayInTheirFolder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"601234567890", "601234567890"},
        {"../../etc/passwd", ".._.._etc_passwd"},
        {"..", "__"},
        {"", "_"},
        {"a/b\\c:d?e", "a_b_c_d_e"},
        {"商品_1.qz", "商品_1.qz"},
    };
    for (const auto& [name, expected] : cases) {
        EXPECT_EQ(AppPaths::safeFileName(name), expected) << name;
    }
    const AppPaths paths("/r");
    EXPECT_EQ(paths.cacheFile("cache/quan", "../x"), std::filesystem::path("/r/cache/quan/.._x"));
}

} // namespace
