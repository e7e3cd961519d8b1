#include "sources/CollectionFeed.h"
#include "sources/DealSourceClient.h"

#include "fakes/FakeDealService.h"
#include "fakes/FakeGroupFeed.h"
#include "sources/DealSourcesWorld.h"
#include "web/FaultServers.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every remote service of the deal sources meets every fault: the run ends (within its
// time-out: the test waits for each run's end), queues nothing, logs what it logs for an empty
// answer, and the next run, against the service working again, queues its deals as usual.
struct NetworkFaultsTest : ::testing::Test, DealSourcesWorld {
    FakeDealService dealService;
    FakeGroupFeed feedService;
    std::unique_ptr<Timer> feedTimer = runtime.createTimer();
    std::unique_ptr<DealSourceClient> deals;
    std::unique_ptr<CollectionFeed> feed;

    void SetUp() override
    {
        ASSERT_TRUE(dealService.start());
        ASSERT_TRUE(feedService.start());
        services.collectionGroup = "700100200";
        settings.update([](Settings& s) {
            s.选择列表框_云端分类.fill(false);
            s.选择列表框_云端分类[2] = true;
            s.编辑框_青鸟账号 = "xiaoming";
            s.选择框_采集群_青鸟商品采集群 = true;
        });
        deals = std::make_unique<DealSourceClient>(DealSourceClient::Deps{
            services, settings, pool, memory, log, dialog, *cloudTimer, *selfSelectedTimer});
        feed = std::make_unique<CollectionFeed>(
            CollectionFeed::Deps{services, settings, pool, log, runtime, *feedTimer, root.path() / "cache"});
    }
    void TearDown() override
    {
        deals.reset();
        feed.reset();
    }

    void pointAt(const std::string& dealBase, const std::string& feedUrl)
    {
        services.dealServiceBase = dealBase;
        services.groupFeedUrl = feedUrl;
    }

    // The log lines added since the log held lines lines.
    std::vector<std::string> linesSince(std::size_t lines) const
    {
        const std::vector<std::string> all = logTexts();
        return {all.begin() + static_cast<std::ptrdiff_t>(lines), all.end()};
    }

    // Every run at once, each on its own worker, so the time-outs run side by side.
    void runAll()
    {
        ASSERT_TRUE(deals->startCloudUpdate());
        ASSERT_TRUE(deals->startSelfSelectedSync());
        ASSERT_TRUE(deals->startSearch({"保温杯", DealQuery{"20", "1", "200"}}));
        feed->boxChanged(true);
        runtime.advance(CollectionFeed::kFirstPollMs);
        deals->waitUntilIdle();
        feed->waitUntilIdle();
    }
};

TEST_F(NetworkFaultsTest, EachSourceEndsItsRunAndGoesOnOnceTheServiceWorks)
{
    const FaultServers faults;
    const std::vector<std::string> emptyRunLog = {"优惠券商品搜索完成，本次搜索 0 条数据！"};
    for (const auto& fault : faults.cases()) {
        SCOPED_TRACE(fault.name);
        const std::size_t lines = log.size();
        pointAt(fault.url, fault.url);
        runAll();
        EXPECT_EQ(pool.size(), 0u);
        EXPECT_EQ(linesSince(lines), emptyRunLog);
        EXPECT_GT(feedTimer->period(), 0) << "the feed polls again";
    }

    // The same clients, with the services back.
    for (const FakeDeal& deal : FakeDealService::invented(2, 600000000001, 3)) {
        dealService.stock(deal);
    }
    dealService.setAccount("xiaoming", {"600000000002"});
    feedService.setMessages({{"1", "700100200", "10001",
                              FakeGroupFeed::feedContent("超值好物\r\nhttps://s.click.taobao.com/a1")}});
    pointAt(dealService.baseUrl() + "/", feedService.url());
    const auto sourceOfLast = [this] { return pool.rows().back().source; };
    ASSERT_TRUE(deals->startCloudUpdate());
    deals->waitUntilIdle();
    ASSERT_EQ(pool.size(), 2u);
    EXPECT_EQ(sourceOfLast(), DealSourceClient::kCloudSource);
    ASSERT_TRUE(deals->startSelfSelectedSync());
    deals->waitUntilIdle();
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(sourceOfLast(), DealSourceClient::kSelfSelectedSource);
    runtime.advance(CollectionFeed::kPollPeriodMs);
    feed->waitUntilIdle();
    ASSERT_EQ(pool.size(), 4u);
    EXPECT_EQ(sourceOfLast(), CollectionFeed::kSource);
}

} // namespace
