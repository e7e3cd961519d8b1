#include "sources/RecommendedDealsHelper.h"

#include "platform/sim/SimProcesses.h"
#include "settings/FileUtil.h"
#include "sources/DealSourcesWorld.h"

#include <gtest/gtest.h>

namespace {

struct RecommendedDealsHelperTest : ::testing::Test, DealSourcesWorld {
    AppPaths paths{root.path()};
    SimProcesses processes{runtime.clock()};

    RecommendedDealsHelperTest() { services.dealServiceBase = "http://127.0.0.1:9/"; }

    bool start()
    {
        RecommendedDealsHelper helper({services, paths, processes, dialog, log});
        return helper.start("90177");
    }
};

// Another program folder's helper belongs to another account and keeps running.
TEST_F(RecommendedDealsHelperTest, EndsThisFoldersOldHelperNamesTheWindowAndStartsWithTheStartWord)
{
    const int old = processes.addRunning((root.path() / "RUdiz" / "hdtj").string());
    const int otherFolders = processes.addRunning("/home/other/xuediao/RUdiz/hdtj");
    EXPECT_TRUE(start());
    const std::vector<SimProcess> all = processes.processes();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].pid, old);
    EXPECT_FALSE(all[0].running);
    EXPECT_EQ(all[1].pid, otherFolders);
    EXPECT_TRUE(all[1].running);
    EXPECT_EQ(all[2].program, (root.path() / "RUdiz" / "hdtj").string());
    EXPECT_EQ(all[2].arguments, std::vector<std::string>{"xuediao"});
    EXPECT_EQ(FileUtil::readFile(root.path() / "RUdiz" / "hdtj.qz").value_or(""), "90177");
    EXPECT_TRUE(dialog.questions.empty());
}

TEST_F(RecommendedDealsHelperTest, AHelperThatGivesUpIsLoggedWithItsReason)
{
    RecommendedDealsHelper helper({services, paths, processes, dialog, log});
    ASSERT_TRUE(helper.start("90177"));
    processes.exit(processes.processes().back().pid, 2,
                   "Qt: noise\nxuediao-deals: no program window named\n\n");
    EXPECT_EQ(logTexts(),
              std::vector<std::string>{
                  "好单推荐助手（hdtj）已退出（退出码 2）：xuediao-deals: no program window named"});

    // Closed by the user, or ended after the helper object went: nothing to say.
    ASSERT_TRUE(helper.start("90177"));
    processes.exit(processes.processes().back().pid, 0);
    ASSERT_TRUE(start());
    processes.exit(processes.processes().back().pid, 1, "late");
    EXPECT_EQ(logTexts().size(), 1u);
}

TEST_F(RecommendedDealsHelperTest, AHelperThatCannotStartIsReported)
{
    processes.failStartOf("hdtj");
    EXPECT_FALSE(start());
    EXPECT_EQ(dialog.questions,
              std::vector<std::string>{"支持库：hdtj.exe 启动失败，请检是否被杀毒软件隔离！"});
}

TEST_F(RecommendedDealsHelperTest, StartsOnlyWithTheHelperAndAListToShow)
{
    struct Case {
        const char* name;
        std::string helper;
        std::string recommendation;
        std::string dealService;
        std::string_view logLine; // "" when it starts
    };
    const Case cases[] = {
        {"first start: nothing of the maker's", "RUdiz/hdtj", "", "", RecommendedDealsHelper::kNoDealService},
        {"no helper program", "", "http://127.0.0.1:9/tj", "http://127.0.0.1:9/",
         RecommendedDealsHelper::kNotConfigured},
        {"the recommendation address alone", "RUdiz/hdtj", "http://127.0.0.1:9/tj", "", ""},
        {"the deal service alone", "RUdiz/hdtj", "", "http://127.0.0.1:9/", ""},
    };
    for (const Case& c : cases) {
        SimProcesses fresh{runtime.clock()};
        const std::size_t before = log.size();
        services.recommendedDealsHelper = c.helper;
        services.recommendationUrl = c.recommendation;
        services.dealServiceBase = c.dealService;
        RecommendedDealsHelper helper({services, paths, fresh, dialog, log});
        EXPECT_EQ(helper.start("90177"), c.logLine.empty()) << c.name;
        EXPECT_EQ(fresh.processes().size(), c.logLine.empty() ? 1u : 0u) << c.name;
        const std::vector<std::string> expected =
            c.logLine.empty() ? std::vector<std::string>{} : std::vector<std::string>{std::string(c.logLine)};
        const std::vector<std::string> all = logTexts();
        EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(before), all.end()),
                  expected)
            << c.name;
    }
    EXPECT_TRUE(dialog.questions.empty());
}

} // namespace
