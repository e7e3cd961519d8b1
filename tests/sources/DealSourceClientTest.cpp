#include "sources/DealSourceClient.h"

#include "fakes/FakeDealService.h"
#include "settings/FileUtil.h"
#include "sources/DealSourcesWorld.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Run = DealSourceClient::Run;

struct DealSourceClientTest : ::testing::Test, DealSourcesWorld {
    FakeDealService service;
    std::unique_ptr<DealSourceClient> client;

    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        services.dealServiceBase = service.baseUrl() + "/";
        client = std::make_unique<DealSourceClient>(DealSourceClient::Deps{
            services, settings, pool, memory, log, dialog, *cloudTimer, *selfSelectedTimer});
        settings.update([](Settings& s) {
            s.选择列表框_云端分类.fill(false);
            s.选择列表框_云端分类[2] = true;
        });
    }
    void TearDown() override { client.reset(); }

    void tick(std::initializer_list<int> categories)
    {
        settings.update([&](Settings& s) {
            s.选择列表框_云端分类.fill(false);
            for (const int code : categories) {
                s.选择列表框_云端分类[static_cast<std::size_t>(code - 1)] = true;
            }
        });
    }
    void runCloud()
    {
        ASSERT_TRUE(client->startCloudUpdate());
        client->waitUntilIdle();
    }
    void search(const std::string& keyword)
    {
        ASSERT_TRUE(client->startSearch({keyword, DealQuery{"20", "1", "200"}}));
        client->waitUntilIdle();
    }
    std::vector<std::string> targets(const std::string& path) const
    {
        std::vector<std::string> out;
        for (const RecordedRequest& r : service.fake().requests()) {
            if (r.path == path) {
                out.push_back(r.target);
            }
        }
        return out;
    }
    std::vector<std::string> poolSources() const
    {
        std::vector<std::string> out;
        for (const PoolEntry& e : pool.rows()) {
            out.push_back(e.source);
        }
        return out;
    }
};

TEST_F(DealSourceClientTest, AsksForTheTickedCategoriesWithTheBoundsTypedWithoutSpaces)
{
    tick({2, 5, 10});
    settings.update([](Settings& s) {
        s.编辑框_云端佣金 = "2 0";
        s.编辑框_云端价格前 = " 1";
        s.编辑框_云端价格后 = "2 00 ";
    });
    service.stock(FakeDealService::invented(1, 600000000001, 5).front());
    runCloud();
    const std::vector<std::string> sent = targets("/getP");
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "/getP?type=2,5,10&yongjin=20&max_price=200&min_price=1");
    EXPECT_EQ(sent[1], "/getP?type=2,5,10&yongjin=20&max_price=200&min_price=1&page=1");
    EXPECT_EQ(pool.size(), 1u);
}

TEST_F(DealSourceClientTest, QueuesEachNewDealAsALinkedTextWithItsPictureAndPoolText)
{
    FakeDeal deal = FakeDealService::invented(1, 600000000001, 3, "//img.example.com/p").front();
    deal.afterCoupon = "0.1";
    deal.couponValue = "0.2";
    service.stock(deal);
    settings.update([](Settings& s) { s.编辑框_云端价格前 = "0.00"; });
    runCloud();
    ASSERT_EQ(pool.size(), 1u);
    const PoolEntry entry = pool.rows().front();
    EXPECT_EQ(entry.status, "未发");
    EXPECT_EQ(entry.images, "https://img.example.com/p/600000000001.png");
    std::string expected = "测试好物1号\r\n【在售价0.3元，券后0.1元包邮】\r\n优惠券地址：";
    expected += deal.couponLink;
    expected += "\r\n商品地址：https://item.taobao.com/item.htm?id=600000000001\r\n";
    expected += deal.copy;
    EXPECT_EQ(entry.text, expected);
    EXPECT_EQ(entry.source, "青鸟（云数据）");
    EXPECT_EQ(entry.kind, "有链文案");
    EXPECT_EQ(status.label(StatusLine::Label::Pool).text, "发送池：1 条");
    EXPECT_EQ(logTexts().back(), "云端数据更新完成，本次更新 1 条数据！");
    EXPECT_EQ(memoryFile(PoolMemory::File::CloudTaken), "600000000001\r\n");
}

TEST_F(DealSourceClientTest, TheCloudUpdateFetchesAtMostTwentyPagesTheSearchAll)
{
    service.setPageSize(1);
    for (const FakeDeal& deal : FakeDealService::invented(35, 600000000001, 3)) {
        service.stock(deal);
    }
    runCloud();
    EXPECT_EQ(targets("/getP").size(), 21u); // the probe and pages 1 to 20
    EXPECT_EQ(targets("/getP").back(), "/getP?type=3&yongjin=20&max_price=200&min_price=1&page=20");
    EXPECT_EQ(pool.size(), 20u);

    service.fake().clearRequests();
    search("测试");
    EXPECT_EQ(targets("/getP").size(), 36u);
    EXPECT_EQ(pool.size(), 35u) << "the search queues the 15 the cloud update left";
    const std::vector<std::string> sources = poolSources();
    EXPECT_EQ(std::count(sources.begin(), sources.end(), "青鸟（云搜索）"), 15);
    EXPECT_EQ(logTexts().back(), "优惠券商品搜索完成，本次搜索 15 条数据！");
}

TEST_F(DealSourceClientTest, ASecondRunQueuesNothingAndSaysNothing)
{
    for (const FakeDeal& deal : FakeDealService::invented(3, 600000000001, 3)) {
        service.stock(deal);
    }
    runCloud();
    const std::size_t lines = log.size();
    runCloud();
    EXPECT_EQ(pool.size(), 3u);
    EXPECT_EQ(log.size(), lines);
    EXPECT_EQ(memoryFile(PoolMemory::File::CloudTaken), "600000000001\r\n600000000002\r\n600000000003\r\n");
}

TEST_F(DealSourceClientTest, AnEmptyAnswerIsProbedThreeTimesThenTheCloudRunEndsSilently)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.setEmptyAnswers(true);
    runCloud();
    EXPECT_EQ(targets("/getP").size(), 3u);
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_TRUE(logTexts().empty());

    service.fake().clearRequests();
    search("测试");
    EXPECT_EQ(targets("/getP").size(), 3u);
    EXPECT_EQ(logTexts(), std::vector<std::string>{"优惠券商品搜索完成，本次搜索 0 条数据！"});
}

TEST_F(DealSourceClientTest, AnUnreachableServiceCountsAsEmpty)
{
    service.fake().stop();
    runCloud();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_TRUE(logTexts().empty());
}

TEST_F(DealSourceClientTest, NoCategoryTickedMeansNoRequest)
{
    tick({});
    settings.update([](Settings& s) { s.选择框_开始自动更新云端 = true; });
    runCloud();
    EXPECT_TRUE(service.fake().requests().empty());
    EXPECT_EQ(logTexts(), std::vector<std::string>{"云端数据更新失败，请选择商品分类！"});
    EXPECT_EQ(cloudTimer->period(), DealSourceClient::kCloudPeriodMs);
}

TEST_F(DealSourceClientTest, AnIdIsSeenOnlyAsAWholeLineAndAnEmptyIdNeverQueues)
{
    FileUtil::writeFileAtomic(root.path() / "cache" / "cf" / "yd.qz", "6000000000012\r\n600000000002\r\n");
    std::vector<FakeDeal> deals = FakeDealService::invented(3, 600000000001, 3);
    deals[2].itemId.clear();
    FakeDeal noId = deals[2];
    noId.title = "另一个没有编号的商品";
    deals.push_back(noId);
    for (const FakeDeal& deal : deals) {
        service.stock(deal);
    }
    runCloud();
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_NE(pool.rows()[0].text.find("id=600000000001"), std::string::npos)
        << "a short id inside a longer stored one is another product";
    EXPECT_EQ(memoryFile(PoolMemory::File::CloudTaken), "6000000000012\r\n600000000002\r\n600000000001\r\n");
}

TEST_F(DealSourceClientTest, TheSearchSendsTheKeywordPercentEncodedOverUtf8)
{
    FakeDeal deal = FakeDealService::invented(1, 600000000001, 3).front();
    deal.title = "蓝牙 耳机-Pro.2";
    service.stock(deal);
    search("蓝牙 耳机-Pro.2");
    const std::vector<std::string> sent = targets("/getP");
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(sent[0],
              "/getP?stype=2&swords=%E8%93%9D%E7%89%99%20%E8%80%B3%E6%9C%BA-Pro.2&yongjin=20&max_price="
              "200&min_price=1");
    EXPECT_EQ(poolSources(), std::vector<std::string>{"青鸟（云搜索）"});
}

TEST_F(DealSourceClientTest, TheSelfSelectedSyncFetchesTheAccountsListOnce)
{
    for (const FakeDeal& deal : FakeDealService::invented(3, 600000000001, 3)) {
        service.stock(deal);
    }
    service.setAccount("xiaoming", {"600000000003", "600000000001"});
    settings.update([](Settings& s) { s.编辑框_青鸟账号 = "xiao ming"; });
    ASSERT_TRUE(client->startSelfSelectedSync());
    client->waitUntilIdle();
    EXPECT_EQ(targets("/getC"), std::vector<std::string>{"/getC?user=xiaoming"});
    EXPECT_EQ(poolSources(), (std::vector<std::string>{"青鸟（自选数据）", "青鸟（自选数据）"}));
    EXPECT_EQ(logTexts(), std::vector<std::string>{"同步自选数据完成，本次同步 2 条数据！"});
    EXPECT_EQ(memoryFile(PoolMemory::File::SelfSelectedTaken), "600000000003\r\n600000000001\r\n");

    settings.update([](Settings& s) { s.编辑框_青鸟账号 = "nobody"; });
    ASSERT_TRUE(client->startSelfSelectedSync());
    client->waitUntilIdle();
    EXPECT_EQ(log.size(), 1u) << "a wrong account yields nothing to say";
}

TEST_F(DealSourceClientTest, TimersRunFiveSecondsAfterSwitchingOnAndReArmAfterEachRun)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.setAccount("xiaoming", {"600000000001"});
    settings.update([](Settings& s) {
        s.选择框_开始自动更新云端 = true;
        s.选择框_开始同步自选 = true;
        s.编辑框_青鸟账号 = "xiaoming";
    });
    client->cloudOptionClicked(true);
    EXPECT_TRUE(client->selfSelectedOptionClicked(true));
    EXPECT_EQ(logTexts(), (std::vector<std::string>{"开启自动更新云端数据，一小时同步一次数据。",
                                                    "开启自选数据同步，3分钟同步一次。"}));

    runtime.advance(4999);
    EXPECT_TRUE(service.fake().requests().empty());
    runtime.advance(1);
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().count("/getP"), 2u);
    EXPECT_EQ(service.fake().count("/getC"), 1u);
    EXPECT_EQ(cloudTimer->period(), 3'600'000);
    EXPECT_EQ(selfSelectedTimer->period(), 180'000);

    runtime.advance(180'000);
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().count("/getC"), 2u);
    EXPECT_EQ(service.fake().count("/getP"), 2u);
    runtime.advance(3'600'000 - 180'000);
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().count("/getP"), 4u);

    client->cloudOptionClicked(false);
    settings.update([](Settings& s) { s.选择框_开始同步自选 = false; });
    EXPECT_TRUE(client->selfSelectedOptionClicked(false));
    EXPECT_EQ(cloudTimer->period(), 0);
    EXPECT_EQ(selfSelectedTimer->period(), 0);
    EXPECT_EQ(logTexts().back(), "已关闭自选数据同步。");
}

TEST_F(DealSourceClientTest, ARunThatEndsWithItsOptionOffLeavesTheTimerStopped)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.setAccount("xiaoming", {"600000000001"});
    settings.update([](Settings& s) {
        s.选择框_开始自动更新云端 = true;
        s.选择框_开始同步自选 = true;
        s.编辑框_青鸟账号 = "xiaoming";
    });
    runCloud();
    ASSERT_TRUE(client->startSelfSelectedSync());
    client->waitUntilIdle();
    EXPECT_EQ(cloudTimer->period(), 3'600'000);
    EXPECT_EQ(selfSelectedTimer->period(), 180'000);
    // Cleared after the runs re-armed their timers, as when the user clears an option while its
    // run ends: the timers tick once more, and start nothing.
    settings.update([](Settings& s) {
        s.选择框_开始自动更新云端 = false;
        s.选择框_开始同步自选 = false;
    });
    const std::size_t requests = service.fake().requests().size();
    runtime.advance(3'600'000);
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().requests().size(), requests);
    EXPECT_EQ(cloudTimer->period(), 0);
    EXPECT_EQ(selfSelectedTimer->period(), 0);
}

TEST_F(DealSourceClientTest, TheSelfSelectedOptionNeedsAnAccount)
{
    EXPECT_FALSE(client->selfSelectedOptionClicked(true));
    EXPECT_EQ(dialog.questions, std::vector<std::string>{"请设置青鸟账号！"});
    EXPECT_EQ(selfSelectedTimer->period(), 0);
    EXPECT_TRUE(logTexts().empty());
}

TEST_F(DealSourceClientTest, AnUnconfiguredServiceIsNamedInTheLog)
{
    services.dealServiceBase.clear();
    runCloud();
    EXPECT_EQ(logTexts(), std::vector<std::string>{std::string(DealSourceClient::kNotConfigured)});
    EXPECT_TRUE(service.fake().requests().empty());
}

TEST_F(DealSourceClientTest, TheAutoClearRestartsTheRunsWhoseOptionsAreOn)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.setAccount("xiaoming", {"600000000001"});
    const auto waiter = runtime.createWaiter();

    EXPECT_TRUE(pool.autoClear(*waiter, client->autoClearFollowUp()));
    client->waitUntilIdle();
    EXPECT_TRUE(service.fake().requests().empty()) << "both options off";

    settings.update([](Settings& s) {
        s.选择框_开始自动更新云端 = true;
        s.选择框_开始同步自选 = true;
    });
    EXPECT_TRUE(pool.autoClear(*waiter, client->autoClearFollowUp()));
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().count("/getP"), 2u);
    EXPECT_EQ(service.fake().count("/getC"), 0u) << "no account, no self-selected sync";

    settings.update([](Settings& s) { s.编辑框_青鸟账号 = "xiaoming"; });
    EXPECT_TRUE(pool.autoClear(*waiter, client->autoClearFollowUp()));
    client->waitUntilIdle();
    EXPECT_EQ(service.fake().count("/getC"), 1u);
    // The clear made both memory files hold what was posted (nothing), so the deal comes back.
    std::vector<std::string> sources = poolSources();
    std::sort(sources.begin(), sources.end());
    EXPECT_EQ(sources, (std::vector<std::string>{"青鸟（云数据）", "青鸟（自选数据）"}));
}

TEST_F(DealSourceClientTest, StoppingEndsARunInProgress)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.hold();
    ASSERT_TRUE(client->startCloudUpdate());
    EXPECT_TRUE(client->running(Run::Cloud));
    EXPECT_FALSE(client->startCloudUpdate()) << "a run does not overlap itself";
    client->stop();
    EXPECT_FALSE(client->running(Run::Cloud));
    EXPECT_FALSE(client->startSearch({"x", {}}));
    service.release();
    EXPECT_EQ(pool.size(), 0u);
}

// A run ended by a stop (the program closing) did not complete: it says nothing of the kind.
TEST_F(DealSourceClientTest, AStoppedSearchDoesNotReportItsCompletion)
{
    service.stock(FakeDealService::invented(1, 600000000001, 3).front());
    service.hold();
    ASSERT_TRUE(client->startSearch({"保温杯", DealQuery{"20", "1", "200"}}));
    client->stop();
    service.release();
    EXPECT_EQ(logTexts(), std::vector<std::string>{});
}

} // namespace
