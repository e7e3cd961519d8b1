#include "sources/RecommendedDealsHelper.h"

#include "platform/sim/SimProcesses.h"
#include "settings/FileUtil.h"
#include "sources/DealSourcesWorld.h"

#include <gtest/gtest.h>

namespace {

struct RecommendedDealsHelperTest : ::testing::Test, DealSourcesWorld {
    AppPaths paths{root.path()};
    SimProcesses processes{runtime.clock()};

    bool start()
    {
        RecommendedDealsHelper helper({services, paths, processes, dialog, log});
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

} // namespace
