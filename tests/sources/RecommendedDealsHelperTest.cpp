#include "sources/RecommendedDealsHelper.h"

#include "platform/sim/SimProcesses.h"
#include "settings/FileUtil.h"
#include "sources/SourcesWorld.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

struct RecommendedDealsHelperTest : ::testing::Test, SourcesWorld {
    AppPaths paths{root.path()};
    SimProcesses processes{runtime.clock()};
    fs::path installed;

    bool start()
    {
        RecommendedDealsHelper helper({services, paths, processes, dialog, log, installed});
        return helper.start("90177");
    }
};

TEST_F(RecommendedDealsHelperTest, EndsTheOldHelperNamesTheWindowAndStartsWithTheStartWord)
{
    const int old = processes.addRunning("hdtj");
    EXPECT_TRUE(start());
    const std::vector<SimProcess> all = processes.processes();
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0].pid, old);
    EXPECT_FALSE(all[0].running);
    EXPECT_EQ(all[1].program, (root.path() / "RUdiz" / "hdtj").string());
    EXPECT_EQ(all[1].arguments, std::vector<std::string>{"xuediao"});
    EXPECT_EQ(FileUtil::readFile(root.path() / "RUdiz" / "hdtj.qz").value_or(""), "90177");
    EXPECT_TRUE(dialog.questions.empty());
}

TEST_F(RecommendedDealsHelperTest, AHelperThatCannotStartIsReported)
{
    processes.failStartOf("hdtj");
    EXPECT_FALSE(start());
    EXPECT_EQ(dialog.questions,
              std::vector<std::string>{"支持库：hdtj.exe 启动失败，请检是否被杀毒软件隔离！"});
}

TEST_F(RecommendedDealsHelperTest, WithoutAConfiguredHelperNothingStarts)
{
    services.recommendedDealsHelper.clear();
    EXPECT_FALSE(start());
    EXPECT_TRUE(processes.processes().empty());
    EXPECT_EQ(logTexts(), std::vector<std::string>{std::string(RecommendedDealsHelper::kNotConfigured)});
}

TEST_F(RecommendedDealsHelperTest, ThePlaceUnderRUdizLinksToTheInstalledHelper)
{
    installed = root.path() / "bin" / "xuediao-deals";
    FileUtil::writeFileAtomic(installed, "#!/bin/sh\n");
    FileUtil::writeFileAtomic(root.path() / "RUdiz" / "hdtj", "an old copy");
    EXPECT_TRUE(start());
    EXPECT_TRUE(fs::is_symlink(root.path() / "RUdiz" / "hdtj"));
    EXPECT_TRUE(fs::equivalent(root.path() / "RUdiz" / "hdtj", installed));
    EXPECT_TRUE(start()) << "a second start finds the link in place";
    EXPECT_TRUE(fs::equivalent(root.path() / "RUdiz" / "hdtj", installed));
}

} // namespace
