#include "EngineWorld.h"

#include "text/TextUtil.h"

#include <gtest/gtest.h>

namespace {

// Lines joined one a row, line breaks inside shown as "\r\n", so that a failure shows a readable diff.
std::string text(const std::vector<std::string>& lines)
{
    std::string out;
    for (const std::string& line : lines) {
        std::string shown = line;
        // The search goes on from the same place after a replacement. The four visible characters
        // written there hold no real line break, so they can't match again.
        for (std::size_t at = shown.find("\r\n"); at != std::string::npos; at = shown.find("\r\n", at))
            shown.replace(at, 2, "\\r\\n");
        out += shown + "\n";
    }
    return out;
}

// The journal without the empty-pool polls that end a run.
std::vector<std::string> activity(const EngineWorld& world)
{
    std::vector<std::string> lines = world.journal.lines();
    // The wait after a dropped or put-back entry is 5000 ms too, so it would also be cut off at
    // the end. Tests that check that wait read journal.lines() directly.
    while (!lines.empty() && lines.back() == "wait:5000")
        lines.pop_back();
    return lines;
}

// Log texts that begin with the prefix, in log order; the default empty prefix matches every line.
std::vector<std::string> logged(const EngineWorld& world, const std::string& prefix = {})
{
    std::vector<std::string> out;
    for (const std::string& line : world.logTexts()) {
        if (line.starts_with(prefix))
            out.push_back(line);
    }
    return out;
}

// True once at least this many entries have counted as sent and the engine is between entries.
// Without the busy check a run could end before the last entry's pause is in the journal.
bool entryDone(EngineWorld& world, std::int64_t sent)
{
    return world.sent.value() >= sent && !world.flags.engineBusy();
}

// Sets the status alone and leaves the rest at its defaults, which the engine takes as a failed
// preparation. FakePreparer::ready is the counterpart for a successful one.
PreparedEntry notReady(const std::string& status)
{
    PreparedEntry prepared;
    prepared.status = status;
    return prepared;
}

// The texts name 0 seconds, yet the journals below show a wait of 1000 ms after them: a pause of
// zero still takes a second.
const char* const kGroupPause0 = "log:【群间隔】0 秒后发送下一个群！";
const char* const kEntryPause0 = "log:【发完间隔】0 秒后发送下一组数据！";

TEST(SendEngineTest, OneEntryGoesToEveryChannelInOrderWithReportsPausesAndLogLines)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openQqChat("群C");
    world.sim.desktop.openWeChatMain({"微1", "微2"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = s.选择框_手淘 = true;
        s.编辑框_底部文字 = "底部";
        s.编辑框_手淘延迟图片 = "0"; // still a second
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B"), EngineWorld::group("群C")};
        s.超级列表框_微信群 = {EngineWorld::group("微1"), EngineWorld::group("微2")};
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
    });
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        if (request.channel == GroupKind::Qq)
            prepared.pictureMarkup = "{img/p.jpgimg}";
        prepared.product.imageUrl = "http://img/1.jpg";
        return prepared;
    });
    const EntryId id = world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_EQ(text(activity(world)), text({
                                         "log:正在整理发送数据···",
                                         "prepare:QQ群:Q默认(mm_1234567890_1_1)",
                                         "log:正在进行第 1/3 个QQ群发送，群名：群A",
                                         "QQ→群A:{img/p.jpgimg}\r\nE1·QQ群\r\n底1",
                                         "report:群A",
                                         kGroupPause0,
                                         "wait:1000",
                                         "log:正在进行第 3/3 个QQ群发送，群名：群C",
                                         "QQ→群C:{img/p.jpgimg}\r\nE1·QQ群\r\n底1",
                                         "report:群C",
                                         "log:QQ群发送完成！",
                                         "prepare:微信群:微默认(mm_2_2_2)",
                                         "log:正在进行第 1/2 个微信群发送，群名：微1",
                                         "微信→微信/微1:E1·微信群\r\n底2",
                                         "report:微1",
                                         kGroupPause0,
                                         "wait:1000",
                                         "log:正在进行第 2/2 个微信群发送，群名：微2",
                                         "微信→微信/微2:E1·微信群\r\n底2",
                                         "report:微2",
                                         "log:微信群发送完成！",
                                         "prepare:手淘群:淘默认(mm_3_3_3)",
                                         "log:正在进行第 1/1 个手淘群发送，群名：淘1",
                                         "手淘图→g1:http://img/1.jpg@400x400",
                                         "log:图片发送成功 - 第 1/1 个手淘群，群名：淘1",
                                         "wait:1000",
                                         "手淘文→g1:E1·手淘群\r\n底3",
                                         "log:文案发送成功 - 第 1/1 个手淘群，群名：淘1",
                                         "log:手淘群发送完成！",
                                         kEntryPause0,
                                         "wait:1000",
                                     }));
    // The simulated client received what was pasted, in the right window.
    ASSERT_EQ(world.sim.desktop.delivered("群A").size(), 1u);
    EXPECT_EQ(world.sim.desktop.delivered("群A")[0].text, "{img/p.jpgimg}\r\nE1·QQ群\r\n底1");
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
    const std::vector<ListFile::Row> saved = world.savedPool();
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0][0], PoolEntry::kSent);
    EXPECT_EQ(world.sent.value(), 1);
    EXPECT_EQ(world.engine.state(), SendEngine::RunState::Idle);
}

TEST(SendEngineTest, WithoutARelayTheRunSaysSoOnceAndReportsNothing)
{
    EngineWorld world({2018, 1, 10, 8, 0, 0}, "");
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    world.addEntry("E1");
    // A second entry is needed to tell a notice given once per run from one given per entry.
    world.addEntry("E2");

    world.runEngineUntil([&] { return entryDone(world, 2); });

    EXPECT_TRUE(world.reportUrls().empty());
    // The missing relay stops the reports, not the posts: both entries still go out.
    EXPECT_EQ(world.journal.starting("QQ→").size(), 2u);
    EXPECT_EQ(logged(world, "未配置中转服务地址").size(), 1u);
}

TEST(SendEngineTest, AnEmptyPoolIsPolledEveryFiveSecondsAndALaterEntryTakenWithinFive)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    // The entry arrives at 12 s, between the poll that starts at 10 s and the next look at the
    // pool at 15 s, so it lies there for 3 s.
    world.sim.runtime.time().schedule(world.sim.runtime.clock().nowMillis() + 12'000,
                                      [&] { world.addEntry("晚到"); });

    world.runEngineUntil([&] { return entryDone(world, 1); });

    // Has to be the time at which the world's clock starts, since the offsets below are counted
    // from it.
    const std::int64_t start = SimClock::fromLocal({2018, 1, 10, 8, 0, 0});
    std::vector<std::pair<std::int64_t, std::int64_t>> waits;
    for (const SimWait& w : world.sim.runtime.time().waits())
        waits.emplace_back(w.at - start, w.ms);
    // More polls may follow before the run is stopped, so just the first four waits are compared.
    // The fourth begins at exactly 15 s because preparing and posting take no virtual time.
    ASSERT_GE(waits.size(), 4u);
    using W = std::pair<std::int64_t, std::int64_t>;
    // Three polls, then the entry (taken at 15 s) ends with its entry pause.
    EXPECT_EQ(std::vector<W>(waits.begin(), waits.begin() + 4),
              (std::vector<W>{{0, 5000}, {5000, 5000}, {10'000, 5000}, {15'000, 1000}}));
    EXPECT_EQ(world.sim.desktop.delivered("群A").size(), 1u);
}

TEST(SendEngineTest, AStoppingStatusSkipsTheLaterChannelsAndTheEntryIsDropped)
{
    struct Case {
        // What the preparer answers for QQ; the later channels always get a ready entry.
        PreparedEntry qq;
        std::vector<std::string> prepared; // channels prepared
        // True: the entry counts as sent and stays in the pool. False: it is removed from the
        // pool.
        bool posted;
    };
    PreparedEntry qqReadyButFailedLater = notReady("");
    // These statuses end the entry at QQ, and so does an empty one: WeChat and mobile Taobao are
    // not even prepared.
    const Case cases[] = {
        {notReady("过滤已发数据"), {"QQ群"}, false},
        {notReady("优惠券失效"), {"QQ群"}, false},
        {notReady("解析数据失败"), {"QQ群"}, false},
        {notReady(""), {"QQ群"}, false},
        // Not ready for a reason of its own: the later channels are still tried, and the last
        // preparation decides.
        {notReady("网络超时"), {"QQ群", "微信群", "手淘群"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.qq.status);
        EngineWorld world;
        world.sim.desktop.openQqChat("群A");
        world.sim.desktop.openWeChatMain({"微1"});
        world.configure([](Settings& s) {
            s.选择框_QQ = s.选择框_微信 = s.选择框_手淘 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
            s.超级列表框_微信群 = {EngineWorld::group("微1")};
            s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
        });
        world.preparer.answer([&](const PrepareRequest& request, const PoolEntry& entry) {
            return request.channel == GroupKind::Qq ? c.qq : FakePreparer::ready(request, entry);
        });
        world.addEntry("E1");

        // A dropped entry never raises the sent count, so entryDone() would not come true for it.
        // No waiting entry and an idle engine covers both outcomes.
        world.runEngineUntil([&] { return !world.pool.hasWaiting() && !world.flags.engineBusy(); });

        std::vector<std::string> prepared;
        for (const std::string& line : world.journal.starting("prepare:"))
            prepared.push_back(TextUtil::between(line, "prepare:", ":"));
        EXPECT_EQ(prepared, c.prepared);
        EXPECT_EQ(world.sent.value(), c.posted ? 1 : 0);
        // The saved file has to agree with the pool in memory: a dropped entry is gone from both.
        EXPECT_EQ(world.savedPool().size(), c.posted ? 1u : 0u);
        EXPECT_EQ(world.pool.size(), c.posted ? 1u : 0u);
        if (!c.posted) {
            // Read unfiltered, because activity() would strip the very wait that is checked here.
            const std::vector<std::string> lines = world.journal.lines();
            const auto failure =
                std::find(lines.begin(), lines.end(), "log:获取数据失败， 5 秒后切换到下一组数据！");
            ASSERT_NE(failure, lines.end());
            EXPECT_EQ(*std::next(failure), "wait:5000");
        }
    }
}

TEST(SendEngineTest, TheLastPreparationDecidesWhetherTheEntryCounts)
{
    // QQ got the entry, but WeChat's preparation failed: the entry is dropped all the same. An
    // entry that reached QQ only counts as posted although WeChat's main window was missing.
    struct Case {
        bool wechatReady;
        std::int64_t sent;
        std::size_t qqPosts;
    };
    // QQ gets its one post in both cases. With WeChat failing last, the count stays 0 and the
    // entry is dropped; with WeChat ready, the count is 1.
    const Case cases[] = {{false, 0, 1}, {true, 1, 1}};
    for (const Case& c : cases) {
        EngineWorld world;
        world.sim.desktop.openQqChat("群A");
        // No WeChat main window is opened for either case, so 微1 can't be reached even when its
        // preparation succeeds. The QQ post alone makes the entry count.
        world.configure([](Settings& s) {
            s.选择框_QQ = s.选择框_微信 = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
            s.超级列表框_微信群 = {EngineWorld::group("微1")};
        });
        world.preparer.answer([&](const PrepareRequest& request, const PoolEntry& entry) {
            return request.channel == GroupKind::WeChat && !c.wechatReady
                       ? notReady("网络超时")
                       : FakePreparer::ready(request, entry);
        });
        world.addEntry("E1");
        world.runEngineUntil([&] { return !world.pool.hasWaiting() && !world.flags.engineBusy(); });
        EXPECT_EQ(world.sent.value(), c.sent);
        // The pool holds the entry exactly when it counted: size 0 for the dropped one, 1 for the
        // sent one.
        EXPECT_EQ(world.pool.size(), static_cast<std::size_t>(c.sent));
        EXPECT_EQ(world.journal.starting("QQ→").size(), c.qqPosts);
    }
}

TEST(SendEngineTest, AReadyEntryThatReachedNoGroupWaitsForItsWindows)
{
    struct Case {
        const char* name;
        std::function<void(EngineWorld&)> open; // the windows that are there
        std::function<void(Settings&)> edit;
        std::string missing;
    };
    const auto qqList = [](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
    };
    const auto weChatList = [](Settings& s) {
        s.选择框_微信 = true;
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
    };
    const Case cases[] = {
        {"no QQ window", [](EngineWorld&) {}, qqList, "未找到QQ群窗口【群A】、未找到QQ群窗口【群B】"},
        {"per-group QQ without windows", [](EngineWorld&) {},
         [&](Settings& s) {
             qqList(s);
             s.选择框_分群PID = true;
         },
         "未找到QQ群窗口【群A】、未找到QQ群窗口【群B】"},
        {"no WeChat main window", [](EngineWorld&) {}, weChatList, "未找到微信主窗口"},
        {"batch mode without the main window", [](EngineWorld&) {},
         [&](Settings& s) {
             weChatList(s);
             s.选择框_微信一个商品几个群 = true;
             s.编辑框_微信一个商品几个群数 =
                 std::string(1, '1'); // not = "1": gcc 12 warns wrongly (-Wrestrict)
         },
         "未找到微信主窗口"},
        {"background WeChat without the chat window",
         [](EngineWorld& w) { w.sim.desktop.openWeChatMain({"微1"}); },
         [&](Settings& s) {
             weChatList(s);
             s.选择框_后台微信 = true;
         },
         "未找到微信群窗口【微1】"},
        {"QQ and WeChat", [](EngineWorld&) {},
         [&](Settings& s) {
             qqList(s);
             weChatList(s);
         },
         "未找到QQ群窗口【群A】、未找到QQ群窗口【群B】、未找到微信主窗口"},
        {"a mobile gateway that does not answer", [](EngineWorld& w) { w.mobileTaobao.m_unanswered = true; },
         [](Settings& s) {
             s.选择框_手淘 = true;
             s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
         },
         "手淘群【淘1】没有应答"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        c.open(world);
        world.configure(c.edit);
        const EntryId id = world.addEntry("E1");
        world.addEntry("E2");
        const std::string line = "没有发送到任何群（" + c.missing + "），本条数据改回未发， 5 秒后重试！";

        world.runEngineUntil([&] { return world.journal.contains("log:" + line); });

        const std::vector<std::string> lines = world.journal.lines();
        const auto logged = std::find(lines.begin(), lines.end(), "log:" + line);
        ASSERT_NE(logged, lines.end());
        ASSERT_NE(std::next(logged), lines.end());
        EXPECT_EQ(*std::next(logged), "wait:5000");
        const std::optional<PoolEntry> entry = world.pool.entry(id);
        ASSERT_TRUE(entry);
        EXPECT_EQ(entry->status, PoolEntry::kWaiting);
        EXPECT_EQ(world.pool.positionOf(id), 0u);
        EXPECT_EQ(world.pool.boundary(), 0u);
        EXPECT_EQ(world.sent.value(), 0);
    }
}

// A session the gateway no longer takes would refuse every deal alike: the channel waits for a
// new login instead of trying the entry every five seconds, and the entry waits with it.
TEST(SendEngineTest, ALostMobileSessionWaitsForANewLoginInsteadOfRetrying)
{
    EngineWorld world;
    world.mobileTaobao.m_sessionExpired = true;
    world.configure([](Settings& s) {
        s.选择框_手淘 = true;
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1"),
                               EngineWorld::group("淘2", "", "", "g2")};
    });
    const EntryId id = world.addEntry("E1");

    world.runEngineUntil([&] { return world.elapsed() >= 60'000; });

    // One call, and the second group was not tried.
    EXPECT_EQ(world.journal.starting("手淘文→"), std::vector<std::string>{"手淘文→g1:E1·手淘群"});
    EXPECT_EQ(logged(world, "手淘群发单号登录已失效"),
              std::vector<std::string>{std::string(EntryPosting::kRelogin)});
    EXPECT_EQ(logged(world, "没有发送到任何群"),
              std::vector<std::string>{
                  "没有发送到任何群（手淘群【淘1】登录失效），本条数据改回未发，重新登录手淘后继续！"});
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
    EXPECT_EQ(world.sent.value(), 0);

    // The account logged in again.
    world.mobileTaobao.m_sessionExpired = false;
    world.mobileTaobao.m_sessionLost = false;
    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_EQ(
        world.journal.starting("手淘文→"),
        (std::vector<std::string>{"手淘文→g1:E1·手淘群", "手淘文→g1:E1·手淘群", "手淘文→g2:E1·手淘群"}));
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
}

// With the QQ groups on as well, the entries go on to them and mobile Taobao is left out, without
// a call, until the account logs in again.
TEST(SendEngineTest, ALostMobileSessionLeavesTheOtherChannelsSending)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.mobileTaobao.m_sessionExpired = true;
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_手淘 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
    });
    world.addEntry("E1");
    world.addEntry("E2");

    world.runEngineUntil([&] { return entryDone(world, 2); });

    EXPECT_EQ(world.journal.starting("QQ→"), (std::vector<std::string>{"QQ→群A:E1·QQ群", "QQ→群A:E2·QQ群"}));
    EXPECT_EQ(world.journal.starting("手淘文→"), std::vector<std::string>{"手淘文→g1:E1·手淘群"});
}

// The gateway refusing one deal says nothing about the next: the entry stays marked, uncounted,
// and the engine goes on instead of trying it again.
TEST(SendEngineTest, ADealTheMobileGatewayRefusesIsMarkedAndTheNextOneGoes)
{
    EngineWorld world;
    world.mobileTaobao.m_textFails = true;
    world.configure([](Settings& s) {
        s.选择框_手淘 = true;
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
    });
    const EntryId first = world.addEntry("E1");
    world.addEntry("E2");

    world.runEngineUntil([&] { return !world.pool.hasWaiting() && !world.flags.engineBusy(); });

    EXPECT_EQ(world.journal.starting("手淘文→"),
              (std::vector<std::string>{"手淘文→g1:E1·手淘群", "手淘文→g1:E2·手淘群"}));
    const std::string refused = "本条数据被拒收（手淘群【淘1】拒收），跳过！";
    EXPECT_EQ(logged(world, "本条数据被拒收"), (std::vector<std::string>{refused, refused}));
    EXPECT_EQ(world.pool.entry(first)->status, PoolEntry::kSent);
    EXPECT_EQ(world.sent.value(), 0);
}

TEST(SendEngineTest, AnEntryPutBackGoesOutOnceItsWindowIsThere)
{
    EngineWorld world;
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    const EntryId id = world.addEntry("E1");
    // Opened at 7 s, the window is missing at the tries at 0 s and 5 s and found at the one at 10
    // s.
    world.sim.runtime.time().schedule(world.sim.runtime.clock().nowMillis() + 7'000,
                                      [&] { world.sim.desktop.openQqChat("群A"); });

    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:E1·QQ群"});
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
    EXPECT_EQ(logged(world, "没有发送到任何群").size(), 2u); // at 0 s and 5 s
}

TEST(SendEngineTest, AStopJustAsTheEngineBeginsAnEntryTakesNothing)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    const EntryId id = world.addEntry("E1");
    std::atomic<bool> stopped{false};
    // This is the line the engine logs as it begins an entry, ahead of the preparation. Stopping
    // from the observer hits that narrow moment every time, which a stop from the test's own
    // thread could not promise.
    world.log.addObserver([&](const LogChange& change) {
        // exchange() lets just the first such line call stop().
        if (change.row.text == "正在整理发送数据···" && !stopped.exchange(true)) {
            world.engine.stop();
            stopped.notify_all();
        }
    });

    // Started by hand, since the observer ends this run. The wait blocks until stop() has been
    // called; joinStopped() then lets the run wind down before the pool is looked at.
    ASSERT_TRUE(world.engine.startForPlan({}));
    stopped.wait(false);
    world.engine.joinStopped();

    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
    EXPECT_EQ(world.pool.boundary(), 0u);
    EXPECT_TRUE(world.journal.starting("prepare:").empty());
}

// A stop while the entry is being prepared, before any group saw it: the entry waits again and
// goes out after the restart, once.
TEST(SendEngineTest, AStopBeforeAnyGroupSawTheEntryPutsItBack)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    const EntryId id = world.addEntry("E1");
    std::atomic<bool> stopped{false};
    // Asks for the stop in the middle of the preparation and still answers with a ready entry. So
    // it is the stop, not a failed preparation, that keeps the entry from 群A.
    world.preparer.answer([&](const PrepareRequest& request, const PoolEntry& entry) {
        if (!stopped.exchange(true)) {
            world.engine.stop();
            stopped.notify_all();
        }
        return FakePreparer::ready(request, entry);
    });

    ASSERT_TRUE(world.engine.startForPlan({}));
    stopped.wait(false);
    world.engine.joinStopped();

    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
    EXPECT_EQ(world.pool.boundary(), 0u);
    EXPECT_TRUE(world.journal.starting("QQ→").empty());
    // Unlike a stop before the preparation began, this one is explained in the log, with one line.
    EXPECT_EQ(logged(world, std::string(SendEngine::kStoppedBeforeAnyGroup)).size(), 1u);

    // The flag is still true, so the preparer doesn't stop this second run. The journal covers
    // both runs, and its single QQ line shows that the entry went out once.
    world.runEngineUntil([&] { return entryDone(world, 1); });
    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:E1·QQ群"});
}

// Through the QQ bot no window is needed: each listed group goes by the number the bot gives for
// its name (or the name when it is a number); a name the bot does not know is logged and left,
// and a refusal reaches no report.
TEST(SendEngineTest, ThroughTheBotQqGroupsGoByNumberWithoutWindows)
{
    EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
    world.qqBot.setGroups(std::vector<QqBotChannel::Group>{{"1001", "群A"}, {"1002", "群B"}});
    world.qqBot.refuse("1002", "Timeout: NTEvent（retcode 1200）");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
        s.编辑框_底部文字 = "底部";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群X"), EngineWorld::group("群B"),
                             EngineWorld::group("1003")};
    });
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        prepared.pictureMarkup = "{img/p.jpgimg}";
        return prepared;
    });
    const EntryId id = world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    const std::string message = "{img/p.jpgimg}\r\nE1·QQ群\r\n底1";
    EXPECT_EQ(text(activity(world)), text({
                                         "log:正在整理发送数据···",
                                         "prepare:QQ群:Q默认(mm_1234567890_1_1)",
                                         "log:正在进行第 1/4 个QQ群发送，群名：群A",
                                         "QQ机器人→1001/群A:" + message,
                                         "report:群A",
                                         kGroupPause0,
                                         "wait:1000",
                                         "log:QQ机器人不在群【群X】里，请在QQ里加入这个群或把它从列表删掉",
                                         "log:正在进行第 3/4 个QQ群发送，群名：群B",
                                         "QQ机器人→1002/群B:" + message,
                                         kGroupPause0,
                                         "wait:1000",
                                         "log:正在进行第 4/4 个QQ群发送，群名：1003",
                                         "QQ机器人→1003/1003:" + message,
                                         "report:1003",
                                         "log:QQ群发送完成！",
                                         kEntryPause0,
                                         "wait:1000",
                                     }));
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
}

// Without the bot's group list no QQ group can be named: nothing is sent and the entry waits.
TEST(SendEngineTest, ThroughTheBotWithoutItsGroupListTheEntryWaits)
{
    EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
    world.qqBot.setGroups(std::nullopt);
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.单选框_窗口粘贴 = false;
        s.单选框_QQ机器人 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    const EntryId id = world.addEntry("E1");

    const std::string line = "没有发送到任何群（QQ机器人没有给出QQ群列表），本条数据改回未发， 5 秒后重试！";

    world.runEngineUntil([&] { return world.journal.contains("log:" + line); });

    EXPECT_TRUE(world.journal.starting("QQ机器人→").empty());
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
}

// A QQ group row as the list keeps it once the bot gave the group's number.
ListFile::Row numbered(const std::string& name, const std::string& number)
{
    return {"1", name, "", "", number};
}

void throughTheBot(Settings& s)
{
    s.选择框_QQ = true;
    s.单选框_窗口粘贴 = false;
    s.单选框_QQ机器人 = true;
}

// The user chose the bot and none is configured: the QQ groups wait, and nothing is pasted into
// the windows that happen to be open.
TEST(SendEngineTest, ThroughTheBotWithoutABotNothingGoesIntoTheWindows)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        throughTheBot(s);
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
    });
    const EntryId id = world.addEntry("E1");
    const std::string line = "没有发送到任何群（QQ机器人没有设置），本条数据改回未发， 5 秒后重试！";

    world.runEngineUntil([&] { return world.journal.contains("log:" + line); });

    EXPECT_TRUE(world.journal.starting("QQ→").empty());
    EXPECT_FALSE(logged(world, std::string(Channel::QqBot::kNotConfigured)).empty());
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
}

// A row with its group number goes to that number, also when the group was renamed on QQ's side;
// a number the account is not in is left with a line saying what to do, even when another group
// of the account bears the row's name.
TEST(SendEngineTest, ThroughTheBotARowGoesToItsOwnGroupNumber)
{
    EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
    world.qqBot.setGroups(std::vector<QqBotChannel::Group>{{"1001", "新名字"}, {"1002", "群B"}});
    world.configure([](Settings& s) {
        throughTheBot(s);
        s.超级列表框_qq群 = {numbered("旧名字", "1001"), numbered("群B", "1009"), EngineWorld::group("群B")};
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_EQ(world.journal.starting("QQ机器人→"),
              (std::vector<std::string>{"QQ机器人→1001/旧名字:E1·QQ群", "QQ机器人→1002/群B:E1·QQ群"}));
    EXPECT_EQ(
        logged(world, "QQ机器人不在群"),
        std::vector<std::string>{"QQ机器人不在群【群B】（群号 1009）里，请在QQ里加入这个群或把它从列表删掉"});
    EXPECT_EQ(world.journal.starting("report:"), (std::vector<std::string>{"report:旧名字", "report:群B"}));
}

// What became of the entry follows what the bot did: its own refusal stands (the entry is not
// posted again), a bot that does not answer leaves the entry waiting, and a bot that stops
// answering halfway still lets the other groups have it.
TEST(SendEngineTest, ThroughTheBotTheEntryEndsAsTheBotAnswered)
{
    struct Case {
        const char* name;
        std::vector<std::string> refusing;
        std::vector<std::string> silent;
        std::string line; // the engine's line about the entry
        std::string_view status;
        std::int64_t sent;
    };
    const std::vector<Case> cases = {
        {"refused everywhere",
         {"1001", "1002"},
         {},
         "本条数据被拒收（QQ群【群A】拒收、QQ群【群B】拒收），跳过！",
         PoolEntry::kSent,
         0},
        {"no answer anywhere",
         {},
         {"1001", "1002"},
         "没有发送到任何群（QQ群【群A】712 服务器未响应!、QQ群【群B】712 服务器未响应!），本条数据改回未发， "
         "5 秒后重试！",
         PoolEntry::kWaiting,
         0},
        {"refused and no answer",
         {"1001"},
         {"1002"},
         "没有发送到任何群（QQ群【群B】712 服务器未响应!），本条数据改回未发， 5 秒后重试！",
         PoolEntry::kWaiting,
         0},
        {"stops answering halfway", {}, {"1001"}, "QQ群发送完成！", PoolEntry::kSent, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world({2018, 1, 10, 8, 0, 0}, EngineWorld::kRelay, true);
        world.qqBot.setGroups(std::vector<QqBotChannel::Group>{{"1001", "群A"}, {"1002", "群B"}});
        for (const std::string& group : c.refusing)
            world.qqBot.refuse(group, "Timeout: NTEvent（retcode 1200）");
        for (const std::string& group : c.silent)
            world.qqBot.unanswered(group);
        world.configure([](Settings& s) {
            throughTheBot(s);
            s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
        });
        const EntryId id = world.addEntry("E1");

        world.runEngineUntil([&] { return world.journal.contains("log:" + c.line); });

        // Both groups were tried, whatever the first one answered.
        EXPECT_EQ(world.journal.starting("QQ机器人→").size(), 2u);
        EXPECT_EQ(world.pool.entry(id)->status, c.status);
        EXPECT_EQ(world.sent.value(), c.sent);
    }
}

TEST(SendEngineTest, PerGroupModeUsesEachGroupsPositionAndTailAndDrawsABottomTextPerGroup)
{
    EngineWorld world;
    for (const char* name : {"群A", "群B", "群C"})
        world.sim.desktop.openQqChat(name);
    world.sim.desktop.openWeChatMain({"微1", "微2"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = true;
        s.选择框_分群PID = true;
        s.编辑框_底部文字 = "底部";
        // 群A brings its own position and tail. 群B has neither and falls back to the channel's
        // position and a drawn bottom text. 群C's tail is just spaces, which counts as no tail.
        s.超级列表框_qq群 = {EngineWorld::group("群A", "A位(mm_9876543210_9_9)", "A 的尾巴"),
                             EngineWorld::group("群B"), EngineWorld::group("群C", "", "  ")};
        s.超级列表框_微信群 = {EngineWorld::group("微1", "", "微尾"),
                               EngineWorld::group("微2", "W2(mm_5_5_5)")};
    });
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        // The suffix goes last, after the group's tail or the bottom text, whichever was used.
        prepared.activitySuffix = "\r\n活动";
        return prepared;
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    // One preparation per group, without sharing: 群B and 群C use the same position and are still
    // prepared separately.
    EXPECT_EQ(world.journal.starting("prepare:"),
              (std::vector<std::string>{"prepare:QQ群:A位(mm_9876543210_9_9)",
                                        "prepare:QQ群:Q默认(mm_1234567890_1_1)",
                                        "prepare:QQ群:Q默认(mm_1234567890_1_1)",
                                        "prepare:微信群:微默认(mm_2_2_2)", "prepare:微信群:W2(mm_5_5_5)"}));
    EXPECT_EQ(world.journal.starting("QQ→"),
              (std::vector<std::string>{"QQ→群A:E1·QQ群\r\nA 的尾巴\r\n活动", "QQ→群B:E1·QQ群\r\n底1\r\n活动",
                                        "QQ→群C:E1·QQ群\r\n底2\r\n活动"}));
    // 微1 uses its own tail and takes no draw, so 微2 gets 底3, the next after the two drawn for 群B
    // and 群C.
    EXPECT_EQ(world.journal.starting("微信→"),
              (std::vector<std::string>{"微信→微信/微1:E1·微信群\r\n微尾\r\n活动",
                                        "微信→微信/微2:E1·微信群\r\n底3\r\n活动"}));
    // The report carries the position the group was prepared with.
    const std::vector<std::string> urls = world.reportUrls();
    ASSERT_EQ(urls.size(), 5u);
    const std::string first = TextUtil::percentDecode(urls[0]);
    // The dataId here is the first seven digits of the position's first number: 9876543210 gives
    // 9876543.
    EXPECT_NE(first.find("dataId=9876543"), std::string::npos) << first;
    EXPECT_NE(first.find("|pid=A位(mm_9876543210_9_9)|"), std::string::npos) << first;
    // Though the groups are prepared one by one, the channel's closing line comes once.
    EXPECT_EQ(logged(world, "QQ群发送完成"), std::vector<std::string>{"QQ群发送完成！"});
}

// A failure at 群B ends the whole entry: 群C after it is not tried, WeChat is not prepared, and the
// entry is dropped although 群A already has it.
TEST(SendEngineTest, PerGroupModeStopsAtTheFirstFailedPreparationAndSkipsTheLaterChannels)
{
    EngineWorld world;
    for (const char* name : {"群A", "群B", "群C"})
        world.sim.desktop.openQqChat(name);
    world.sim.desktop.openWeChatMain({"微1"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = true;
        s.选择框_分群PID = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B", "坏(mm_0_0_0)"),
                             EngineWorld::group("群C")};
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
    });
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        // A reason that alone would not stop the later channels: the stop mark does.
        return request.pid == "坏(mm_0_0_0)" ? notReady("网络超时") : FakePreparer::ready(request, entry);
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return !world.pool.hasWaiting() && !world.flags.engineBusy(); });

    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:E1·QQ群"});
    EXPECT_TRUE(world.journal.starting("prepare:微信群").empty());
    // The closing line is left out too, because the channel did not get through its list.
    EXPECT_TRUE(logged(world, "QQ群发送完成").empty());
    EXPECT_EQ(logged(world, "获取数据失败"),
              std::vector<std::string>{"获取数据失败， 5 秒后切换到下一组数据！"});
    EXPECT_EQ(world.pool.size(), 0u);
}

TEST(SendEngineTest, PerGroupModeDoesNotPasteAnEmptyTextForAGroup)
{
    // Pasting would post whatever the clipboard held before: the user's own copy or the last entry.
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openQqChat("群B");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_分群PID = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A", "空(mm_1_1_1)"), EngineWorld::group("群B")};
    });
    // Puts a known text on the clipboard, so that a paste without fresh content would show up in
    // the journal as a post to 群A.
    world.sim.clipboard.setText("用户自己复制的内容");
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        // Spaces and line breaks alone count as an empty text, not just a text of length zero.
        if (request.pid == "空(mm_1_1_1)")
            prepared.text = " \r\n ";
        return prepared;
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群B:E1·QQ群"});
    // The skipped group is not reported either. The entry still counts as sent, because 群B got it.
    EXPECT_EQ(world.journal.starting("report:"), std::vector<std::string>{"report:群B"});
}

TEST(SendEngineTest, ChannelFiltersApplyToTheirChannelOnly)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openWeChatMain({"微1"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = s.选择框_手淘 = true;
        s.选择框_Q群不发淘口令 = true;
        s.选择框_微信不发链接 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
        s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    // The marks in square brackets show which filter a text went through. QQ and WeChat each carry
    // the mark of their own setting, and mobile Taobao, with no filter switched on, carries none.
    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:E1·QQ群[无口令]"});
    EXPECT_EQ(world.journal.starting("微信→"), std::vector<std::string>{"微信→微信/微1:E1·微信群[无链接]"});
    // No picture URL: only the text goes to mobile Taobao.
    EXPECT_EQ(world.journal.starting("手淘"), std::vector<std::string>{"手淘文→g1:E1·手淘群"});
}

TEST(SendEngineTest, AQqTextOfOnlySpacesSkipsQqSilently)
{
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.sim.desktop.openWeChatMain({"微1"});
    world.configure([](Settings& s) {
        s.选择框_QQ = s.选择框_微信 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_微信群 = {EngineWorld::group("微1")};
    });
    world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
        PreparedEntry prepared = FakePreparer::ready(request, entry);
        // The answer stays ready and just the text is blank, so QQ is passed over without the
        // preparation counting as failed, and WeChat is still served.
        if (request.channel == GroupKind::Qq)
            prepared.text = "   ";
        return prepared;
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    EXPECT_TRUE(world.journal.starting("QQ→").empty());
    // This prefix would catch the closing line QQ群发送完成！, which a channel that posted nothing must
    // not write.
    EXPECT_TRUE(logged(world, "QQ群").empty());
    EXPECT_EQ(world.journal.starting("微信→").size(), 1u);
}

TEST(SendEngineTest, BatchModeServesNGroupsPerEntryAndPausesOnlyAfterAPass)
{
    EngineWorld world;
    world.sim.desktop.openWeChatMain({"微1", "微2", "微3", "微4", "微5"});
    world.configure([](Settings& s) {
        s.选择框_微信 = true;
        s.选择框_微信一个商品几个群 = true;
        // Two groups per entry over a list of five: E1 serves 微1 and 微2, E2 serves 微3 and 微4, E3
        // just 微5. An entry doesn't run over the end of the list, so E4 begins again at 微1.
        s.编辑框_微信一个商品几个群数 = "2";
        for (const char* name : {"微1", "微2", "微3", "微4", "微5"})
            s.超级列表框_微信群.push_back(EngineWorld::group(name));
    });
    for (const char* text : {"E1", "E2", "E3", "E4"})
        world.addEntry(text);

    world.runEngineUntil([&] { return entryDone(world, 4); });

    std::vector<std::string> story;
    // Keeps the posts, the pause lines and the closing line, so that the order of groups and
    // pauses can be read without preparations and reports in between.
    for (const std::string& line : activity(world)) {
        if (line.starts_with("微信→") || line.starts_with("log:【") || line == "log:微信群发送完成！")
            story.push_back(line);
    }
    // While a pass is under way a group pause follows each post, even an entry's last one, as
    // after 微2 with E1. The closing line and the entry pause come just once, after 微5 ends the
    // pass.
    EXPECT_EQ(story, (std::vector<std::string>{
                         "微信→微信/微1:E1·微信群", kGroupPause0, "微信→微信/微2:E1·微信群", kGroupPause0,
                         "微信→微信/微3:E2·微信群", kGroupPause0, "微信→微信/微4:E2·微信群", kGroupPause0,
                         "微信→微信/微5:E3·微信群", "log:微信群发送完成！", kEntryPause0,
                         "微信→微信/微1:E4·微信群", kGroupPause0, "微信→微信/微2:E4·微信群", kGroupPause0}));
    // Groups are numbered within the whole list, not within the entry's share: 微5 is 5/5 although
    // E3 serves it alone.
    EXPECT_EQ(logged(world, "正在进行第 5/5"),
              std::vector<std::string>{"正在进行第 5/5 个微信群发送，群名：微5"});
    // The cursor is the zero-based place of the next group to serve. E4 ended with 微2, so 2 points
    // at 微3.
    EXPECT_EQ(world.engine.wechatCursor(), 2);
    EXPECT_EQ(world.sent.value(), 4);
}

TEST(SendEngineTest, BatchModePerGroupGivesAFailedGroupTheNextEntry)
{
    EngineWorld world;
    world.sim.desktop.openWeChatMain({"微1", "微2", "微3"});
    world.configure([](Settings& s) {
        s.选择框_微信 = true;
        s.选择框_分群PID = true;
        s.选择框_微信一个商品几个群 = true;
        s.编辑框_微信一个商品几个群数 = "2";
        s.超级列表框_微信群 = {EngineWorld::group("微1"), EngineWorld::group("微2", "坏(mm_0_0_0)", "尾2"),
                               EngineWorld::group("微3")};
    });
    int failures = 1;
    world.preparer.answer([&](const PrepareRequest& request, const PoolEntry& entry) {
        // The counter is touched just for 微2's position, thanks to the order of the two
        // conditions. Its first request finds 1 and fails; the next finds 0 and is answered as
        // ready.
        if (request.pid == "坏(mm_0_0_0)" && failures-- > 0)
            return notReady("网络超时");
        return FakePreparer::ready(request, entry);
    });
    world.addEntry("E1");
    world.addEntry("E2");

    world.runEngineUntil([&] { return !world.pool.hasWaiting() && !world.flags.engineBusy(); });

    // E1 reached 微1, then failed at 微2 and was dropped; E2 starts at 微2.
    EXPECT_EQ(world.journal.starting("微信→"),
              (std::vector<std::string>{"微信→微信/微1:E1·微信群", "微信→微信/微2:E2·微信群\r\n尾2",
                                        "微信→微信/微3:E2·微信群"}));
    // The failed preparation drops E1 for good; the cursor stays at 微2, so that group loses E1 but
    // is not passed over.
    EXPECT_EQ(logged(world, "获取数据失败").size(), 1u);
    // E2 served 微2 and 微3, which ends the pass, so the cursor is back at the first group.
    EXPECT_EQ(world.engine.wechatCursor(), 0);
}

// The chat windows are all it takes: the main window may be closed meanwhile.
TEST(SendEngineTest, BackgroundWeChatPostsIntoChatWindowsAndReportsOnlyTheGroupsReached)
{
    for (const bool mainWindow : {true, false}) {
        SCOPED_TRACE(mainWindow ? "with the main window" : "without the main window");
        EngineWorld world;
        if (mainWindow)
            world.sim.desktop.openWeChatMain({"微1", "微2"});
        world.sim.desktop.openWeChatChat("微1");
        world.configure([](Settings& s) {
            s.选择框_微信 = true;
            s.选择框_后台微信 = true;
            s.超级列表框_微信群 = {EngineWorld::group("微1"), EngineWorld::group("微2")};
        });
        world.addEntry("E1");

        world.runEngineUntil([&] { return entryDone(world, 1); });

        EXPECT_EQ(world.journal.starting("微信→"), std::vector<std::string>{"微信→微1/微1:E1·微信群"});
        EXPECT_EQ(world.journal.starting("report:"), std::vector<std::string>{"report:微1"});
        EXPECT_EQ(logged(world, "正在进行"),
                  std::vector<std::string>{"正在进行第 1/2 个微信群发送，群名：微1"});
    }
}

TEST(SendEngineTest, OpenSendCloseOpensEachShortcutPostsAndClosesTheWindow)
{
    EngineWorld world;
    world.sim.shell.addQqGroupShortcut(FakeQq::kShortcutFolder, "群1");
    world.sim.shell.addQqGroupShortcut(FakeQq::kShortcutFolder, "群2");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.选择框_打开发送关闭 = true;
        s.超级列表框_qq群 = {EngineWorld::group("群1"), EngineWorld::group("群2")};
    });
    world.addEntry("E1");

    world.runEngineUntil([&] { return entryDone(world, 1); });

    const std::vector<std::string> shortcuts = world.qq.groupShortcuts();
    ASSERT_EQ(shortcuts.size(), 2u);
    const std::vector<std::string> lines = activity(world);
    EXPECT_EQ(
        std::vector<std::string>(lines.begin() + 2, lines.end()),
        (std::vector<std::string>{
            "QQ打开:" + shortcuts[0], "wait:1000", "log:正在进行第 1/2 个QQ群发送，群名：群1",
            "QQ→群1:E1·QQ群", "report:群1", kGroupPause0, "wait:1000", "QQ关闭:群1", "QQ打开:" + shortcuts[1],
            "wait:1000", "log:正在进行第 2/2 个QQ群发送，群名：群2", "QQ→群2:E1·QQ群", "report:群2",
            "QQ关闭:群2", "log:QQ群发送完成！", kEntryPause0, "wait:1000"}));
}

TEST(SendEngineTest, MobileTaobaoLogsEachOutcomeAndWaitsAfterAPictureOnlyWhenItWent)
{
    struct Case {
        bool imageFails;
        bool textFails;
        const char* delay;
        std::vector<std::string> lines;
    };
    // The delay is in seconds: "3" waits 3000 ms and "0" still waits 1000 ms. After a failed
    // picture there is no wait, and the text is sent all the same.
    const Case cases[] = {
        {false,
         false,
         "3",
         {"log:图片发送成功 - 第 1/1 个手淘群，群名：淘1", "wait:3000",
          "log:文案发送成功 - 第 1/1 个手淘群，群名：淘1"}},
        {false,
         true,
         "0",
         {"log:图片发送成功 - 第 1/1 个手淘群，群名：淘1", "wait:1000",
          "log:文案发送失败 - 第 1/1 个手淘群，群名：淘1"}},
        {true,
         false,
         "3",
         {"log:图片发送失败 - 第 1/1 个手淘群，群名：淘1", "log:文案发送成功 - 第 1/1 个手淘群，群名：淘1"}},
    };
    for (const Case& c : cases) {
        EngineWorld world;
        world.mobileTaobao.m_imageFails = c.imageFails;
        world.mobileTaobao.m_textFails = c.textFails;
        world.configure([&](Settings& s) {
            s.选择框_手淘 = true;
            s.编辑框_手淘延迟图片 = c.delay;
            s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
        });
        world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
            PreparedEntry prepared = FakePreparer::ready(request, entry);
            prepared.product.imageUrl = "http://img/1.jpg";
            return prepared;
        });
        world.addEntry("E1");
        // The sent count is reached in all three cases. One of the two messages getting through is
        // enough, so even the case with the failing text is not put back and tried again.
        world.runEngineUntil([&] { return entryDone(world, 1); });

        std::vector<std::string> outcome;
        for (const std::string& line : activity(world)) {
            // A wait is taken in just when it directly follows the first outcome, the picture's.
            // That leaves out the entry pause, and would show a wait wrongly made after a failed
            // picture.
            if (line.find("发送成功") != std::string::npos || line.find("发送失败") != std::string::npos ||
                (line.starts_with("wait:") && outcome.size() == 1))
                outcome.push_back(line);
        }
        EXPECT_EQ(outcome, c.lines);
    }
}

// A stop in the pause after the first group writes nothing; the entry waits again, and the next
// run posts it only to the groups it had not reached.
TEST(SendEngineTest, StopDuringAGroupPauseWritesNothingAndTheNextRunServesOnlyTheOtherGroups)
{
    EngineWorld world;
    for (const char* name : {"群A", "群B", "群C"})
        world.sim.desktop.openQqChat(name);
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.编辑框_群之间等待1 = "10";
        s.编辑框_群之间等待2 = "10";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B"), EngineWorld::group("群C")};
    });
    const EntryId id = world.addEntry("E1");
    world.addEntry("E2");

    world.runEngineUntil([&] { return world.journal.contains("log:【群间隔】10 秒后发送下一个群！"); });

    EXPECT_EQ(world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:E1·QQ群"});
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
    EXPECT_EQ(world.pool.boundary(), 0u);
    EXPECT_EQ(logged(world, "发送已停止，本条数据已发送到 1 个群，改回未发，下次只发其余的群！").size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(world.poolFile.path()));
    EXPECT_FALSE(world.flags.engineBusy());
    EXPECT_EQ(world.sent.value(), 0);
    const std::vector<SimWait> waits = world.sim.runtime.time().waits();
    ASSERT_FALSE(waits.empty());
    EXPECT_EQ(waits.back().ms, 10'000);
    EXPECT_TRUE(waits.back().stopped);

    world.runEngineUntil([&] { return entryDone(world, 1); });
    std::vector<std::string> first = world.journal.starting("QQ→");
    std::erase_if(first, [](const std::string& line) { return !line.ends_with(":E1·QQ群"); });
    EXPECT_EQ(first, (std::vector<std::string>{"QQ→群A:E1·QQ群", "QQ→群B:E1·QQ群", "QQ→群C:E1·QQ群"}));
    EXPECT_EQ(logged(world, "本条数据上次停止前已发送到 1 个群，这次只发其余的群！").size(), 1u);
    EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
}

} // namespace

namespace {

// A mobile-Taobao group gets a deal's picture and text as two calls. A stop between them leaves
// that group with a picture and no deal: the group counts as not reached, and the next run posts
// the entry to it and to every group after it, each once.
TEST(SendEngineTest, AStopBetweenAMobileGroupsPictureAndItsTextPutsTheEntryBack)
{
    struct Case {
        const char* name;
        const char* after; // the journal line the stop follows, at the next wait
        std::string stopLine;
    };
    const Case cases[] = {
        {"in the picture delay of the first group", "手淘图→g1:http://img/1.jpg@400x400",
         std::string(SendEngine::kStoppedBeforeAnyGroup)},
        {"in the picture delay of the second group", "手淘图→g2:http://img/1.jpg@400x400",
         "发送已停止，本条数据已发送到 1 个群，改回未发，下次只发其余的群！"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineWorld world;
        world.configure([](Settings& s) {
            s.选择框_手淘 = true;
            s.编辑框_手淘延迟图片 = "3";
            s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1"),
                                   EngineWorld::group("淘2", "", "", "g2")};
        });
        world.preparer.answer([](const PrepareRequest& request, const PoolEntry& entry) {
            PreparedEntry prepared = FakePreparer::ready(request, entry);
            prepared.product.imageUrl = "http://img/1.jpg";
            return prepared;
        });
        const EntryId id = world.addEntry("E1");
        bool stop = false;
        world.runEngineUntil([&] { return stop; },
                             [&](const SimWait& wait) {
                                 stop = stop || (wait.ms == 3000 && world.journal.contains(c.after));
                             });

        EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);
        EXPECT_EQ(logged(world, c.stopLine).size(), 1u);
        world.runEngineUntil([&] { return entryDone(world, 1); });
        EXPECT_EQ(world.journal.starting("手淘文→g1").size(), 1u);
        EXPECT_EQ(world.journal.starting("手淘文→g2").size(), 1u);
        EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
    }
}

// A stop that comes while the gateway has a group's text: the call's answer decides. A group that
// took the text counts as reached; one that refused it gets the entry at the next run.
TEST(SendEngineTest, AStopDuringAMobileTextCallGoesByTheCallsAnswer)
{
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused" : "taken");
        EngineWorld world;
        world.configure([](Settings& s) {
            s.选择框_手淘 = true;
            s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1"),
                                   EngineWorld::group("淘2", "", "", "g2")};
        });
        const EntryId id = world.addEntry("E1");
        world.mobileTaobao.m_textFails = refused;
        std::atomic<bool> stopped{false};
        world.mobileTaobao.m_duringText = [&] {
            if (stopped.exchange(true))
                return;
            world.engine.stop();
            stopped.notify_all();
        };
        ASSERT_TRUE(world.engine.startForPlan({}));
        stopped.wait(false);
        world.engine.joinStopped();
        world.mobileTaobao.m_duringText = {};
        world.mobileTaobao.m_textFails = false;
        EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kWaiting);

        world.runEngineUntil([&] { return entryDone(world, 1); });
        EXPECT_EQ(world.journal.starting("手淘文→g1").size(), refused ? 2u : 1u);
        EXPECT_EQ(world.journal.starting("手淘文→g2").size(), 1u);
        EXPECT_EQ(world.pool.entry(id)->status, PoolEntry::kSent);
    }
}

} // namespace
