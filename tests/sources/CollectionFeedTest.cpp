#include "sources/CollectionFeed.h"

#include "fakes/FakeGroupFeed.h"
#include "settings/FileUtil.h"
#include "sources/DealSourcesWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

namespace {

constexpr const char* kGroup = "700100200";
const std::string kPng = tinyPng();

struct CollectionFeedTest : ::testing::Test, DealSourcesWorld {
    FakeGroupFeed feedService;
    std::unique_ptr<Timer> timer = runtime.createTimer();
    std::unique_ptr<CollectionFeed> feed;
    std::vector<std::int64_t> queuedAt; // virtual time of each row the pool took in

    void SetUp() override
    {
        ASSERT_TRUE(feedService.start());
        services.groupFeedUrl = feedService.url();
        services.collectionGroup = kGroup;
        settings.update([](Settings& s) { s.选择框_采集群_青鸟商品采集群 = true; });
        pool.addObserver([this](const PoolChange& change) {
            if (change.kind == PoolChange::Kind::Inserted) {
                queuedAt.push_back(runtime.clock().nowMillis());
            }
        });
        feed = std::make_unique<CollectionFeed>(
            CollectionFeed::Deps{services, settings, pool, log, runtime, *timer, root.path() / "cache"});
    }
    void TearDown() override { feed.reset(); }

    // Ticks the box, lets its first poll run and waits for the poll's end.
    void firstPoll()
    {
        feed->boxChanged(true);
        runtime.advance(CollectionFeed::kFirstPollMs);
        feed->waitUntilIdle();
    }
    void nextPoll()
    {
        runtime.advance(CollectionFeed::kPollPeriodMs);
        feed->waitUntilIdle();
    }
    static FakeFeedMessage message(std::string id, std::string content, std::string group = kGroup)
    {
        return {std::move(id), std::move(group), "10001", FakeGroupFeed::feedContent(content)};
    }
};

TEST_F(CollectionFeedTest, QueuesTheGroupsNewLinkedMessagesFiveSecondsApart)
{
    feedService.setMessages({
        message("1", "超值好物\r\nhttps://s.click.taobao.com/a1"),
        message("2", "没有链接的闲聊"),
        message("3", "第二件好物 https://s.click.taobao.com/a3"),
        message("4", "别的群的好物 https://s.click.taobao.com/a4", "700999999"),
    });
    const std::int64_t start = runtime.clock().nowMillis();
    firstPoll();
    ASSERT_EQ(pool.size(), 2u);
    const std::vector<PoolEntry> rows = pool.rows();
    EXPECT_EQ(rows[0].text, "超值好物\r\nhttps://s.click.taobao.com/a1");
    EXPECT_EQ(rows[1].text, "第二件好物 https://s.click.taobao.com/a3");
    EXPECT_EQ(rows[0].source, "青鸟商品采集群【爆款/高转化】");
    EXPECT_EQ(rows[0].kind, "有链文案");
    EXPECT_EQ(rows[0].images, "");
    ASSERT_EQ(queuedAt.size(), 2u);
    EXPECT_EQ(queuedAt[0], start + 1000);
    EXPECT_EQ(queuedAt[1], start + 6000);
    EXPECT_EQ(logTexts(), std::vector<std::string>(2, std::string(CollectionFeed::kArrived)));
    EXPECT_EQ(timer->period(), CollectionFeed::kPollPeriodMs);

    nextPoll();
    EXPECT_EQ(feedService.fake().count("/"), 2u);
    EXPECT_EQ(pool.size(), 2u) << "the same answer again queues nothing";

    feedService.post(message("5", "新到 https://s.click.taobao.com/a5"));
    feedService.post(message("6", "另一个群 https://s.click.taobao.com/a6", "700999999"));
    nextPoll();
    ASSERT_EQ(pool.size(), 3u);
    EXPECT_EQ(pool.rows()[2].text, "新到 https://s.click.taobao.com/a5");
}

TEST_F(CollectionFeedTest, DecodesLineBreaksAndEntities)
{
    feedService.setMessages(
        {{"1", kGroup, "10001", "第一行\\n&amp;#91;限时&amp;#93; A&amp;B https://x.example.com"}});
    firstPoll();
    ASSERT_EQ(pool.size(), 1u);
    EXPECT_EQ(pool.rows()[0].text, "第一行\r\n[限时] A&B https://x.example.com");
}

TEST_F(CollectionFeedTest, FetchesPicturesIntoTheCacheAndLeavesOutWhatIsNoPicture)
{
    feedService.addFile("a.png", kPng);
    feedService.addFile("page.png", "<html>not a picture</html>");
    const std::string inCache = (root.path() / "cache" / "images" / "kept.jpg").string();
    FileUtil::writeFileAtomic(inCache, kPng);
    const std::string content = "{img " + feedService.fileUrl("a.png") + " img}{img" +
                                feedService.fileUrl("gone.png") + "img}{img" +
                                feedService.fileUrl("page.png") + "img}{img" + inCache +
                                "img}{img/etc/passwdimg}好物 https://x.example.com";
    feedService.setMessages({{"1", kGroup, "10001", FakeGroupFeed::feedContent(content)}});
    firstPoll();
    ASSERT_EQ(pool.size(), 1u);
    const PoolEntry entry = pool.rows()[0];
    EXPECT_EQ(entry.text, "好物 https://x.example.com");
    const std::size_t lineEnd = entry.images.find("\r\n");
    ASSERT_NE(lineEnd, std::string::npos) << entry.images;
    const std::string fetched = entry.images.substr(0, lineEnd);
    EXPECT_EQ(entry.images.substr(lineEnd + 2), inCache);
    const std::string images = (root.path() / "cache" / "images").string();
    EXPECT_TRUE(std::regex_match(fetched, std::regex(images + "/([a-z][A-Z]){5}_[0-9]{13}\\.jpg")))
        << fetched;
    EXPECT_EQ(FileUtil::readFile(fetched).value_or(""), kPng);
    const std::vector<std::string> lines = logTexts();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("采集群图片"); }),
              3)
        << "the missing picture, the page that is no picture and the path outside the cache";
}

TEST_F(CollectionFeedTest, AnUnreachableFeedIsPolledAgainTenSecondsLater)
{
    feedService.fake().stop();
    firstPoll();
    EXPECT_EQ(pool.size(), 0u);
    EXPECT_TRUE(logTexts().empty());
    EXPECT_EQ(timer->period(), CollectionFeed::kPollPeriodMs);
}

TEST_F(CollectionFeedTest, AClearedBoxStopsThePolls)
{
    feedService.setMessages({message("1", "好物 https://x.example.com")});
    feed->boxChanged(true);
    settings.update([](Settings& s) { s.选择框_采集群_青鸟商品采集群 = false; });
    runtime.advance(CollectionFeed::kFirstPollMs);
    feed->waitUntilIdle();
    EXPECT_EQ(pool.size(), 1u);
    EXPECT_EQ(timer->period(), 0) << "the poll found the box cleared and did not re-arm";
    feed->boxChanged(false);
    EXPECT_EQ(timer->period(), 0);
}

TEST_F(CollectionFeedTest, AFeedThatIsNotConfiguredIsNamedOnce)
{
    services.groupFeedUrl.clear();
    firstPoll();
    nextPoll();
    EXPECT_EQ(logTexts(), std::vector<std::string>{std::string(CollectionFeed::kNotConfigured)});
    EXPECT_TRUE(feedService.fake().requests().empty());
}

} // namespace
