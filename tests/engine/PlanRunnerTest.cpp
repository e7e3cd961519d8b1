#include "EngineWorld.h"

#include "engine/ScheduledPlan.h"
#include "platform/sim/SimClock.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Records when the plans start and stop the engine.
class FakeEngineControl : public EngineRunControl {
public:
    explicit FakeEngineControl(const Clock& clock, bool running = false) : m_clock(clock), m_running(running)
    {
    }

    // The callback must not be empty, since change() calls it whenever the state really changes.
    bool startForPlan(const std::function<void()>& starting) override { return change(true, starting); }
    bool stopForPlan(const std::function<void()>& stopping) override { return change(false, stopping); }

    std::vector<std::string> changes() const
    {
        std::lock_guard lock(m_mutex);
        return m_changes;
    }
    int attempts() const { return m_attempts.load(); }

private:
    // Mimics an engine that refuses a request for the state it is already in: it returns false,
    // runs no callback and records nothing. Otherwise the callback runs before the state flips,
    // with the mutex held, so it must not call changes(), which locks the same mutex.
    bool change(bool start, const std::function<void()>& before)
    {
        // Counted ahead of the check, so refused requests show up in attempts() though they leave
        // no trace in changes().
        ++m_attempts;
        std::lock_guard lock(m_mutex);
        if (m_running == start)
            return false;
        before();
        m_running = start;
        const LocalDateTime t = m_clock.localNow();
        // Day and time are written without leading zeros: half past eight on the 10th gives "start
        // 10 8:30:0".
        m_changes.push_back((start ? "start " : "stop ") + std::to_string(t.day) + " " +
                            std::to_string(t.hour) + ":" + std::to_string(t.minute) + ":" +
                            std::to_string(t.second));
        return true;
    }

    const Clock& m_clock;
    mutable std::mutex m_mutex;
    bool m_running;
    std::vector<std::string> m_changes;
    std::atomic<int> m_attempts{0};
};

struct RunnerWorld {
    // The control takes its clock from world, so world has to be declared before it. The runner
    // comes last because it refers to both, and is therefore destroyed first.
    explicit RunnerWorld(bool engineRunning = false) : control(world.sim.runtime.clock(), engineRunning)
    {
        world.sim.desktop.openQqChat("群A");
        world.configure([](Settings& s) {
            s.选择框_QQ = true;
            s.超级列表框_qq群 = {EngineWorld::group("群A")};
        });
    }

    void plans(std::vector<ListFile::Row> rows)
    {
        // Replaces the whole plan list; rows passed here carry no run date yet, which reads as
        // "未执行".
        world.settings.update([&](Settings& s) { s.超级列表框_定时 = std::move(rows); });
    }

    // Switches the runner on and lets it run until the virtual clock reaches the local time until.
    // breakpoint runs first at every wait.
    void runUntil(const LocalDateTime& until, const std::function<void(const SimWait&)>& breakpoint = {})
    {
        // Converted to the virtual clock's milliseconds, so it can be compared with the time of a
        // wait.
        const std::int64_t end = SimClock::fromLocal(until);
        std::atomic<bool> off{false};
        world.onWait([&](const SimWait& wait) {
            if (breakpoint)
                breakpoint(wait);
            if (!off && wait.at >= end) {
                // The box is cleared before off is set, because the test thread wakes on off and
                // goes straight to joinStopped().
                runner.boxClicked(false);
                off = true;
                off.notify_all();
            }
        });
        ASSERT_TRUE(runner.boxClicked(true));
        off.wait(false);
        runner.joinStopped();
        // The hook refers to this call's local variables, so it is removed before they go out of
        // scope.
        world.onWait({});
    }

    std::vector<std::string> stamps() const
    {
        std::vector<std::string> out;
        const auto settings = world.settings.snapshot(); // kept alive for the loop
        for (const ListFile::Row& plan : settings->超级列表框_定时)
            out.push_back(plan[ScheduledPlan::LastRun]);
        return out;
    }

    EngineWorld world{{2018, 1, 10, 8, 29, 0}};
    FakeEngineControl control;
    std::atomic<int> changed{0};
    PlanRunner runner{{world.sim.runtime,
                       world.settings,
                       world.log,
                       world.sim.dialog,
                       world.checks,
                       control,
                       world.broadcast,
                       world.sim.power,
                       [this] { return world.settings.save(); },
                       [this] { ++changed; },
                       {}}};
};

// The run starts at 8:29 on the 10th and ends at 9:01 on the 11th, so each of the two plans comes
// due twice: four engine changes and four calls of the changed callback. A stamp holds only the
// last date, hence the 11th in both. The times "08:30" and "9:00" show that the leading zero is
// optional.
TEST(PlanRunnerTest, StartAndStopPlansFireOnceADayAtTheirMinute)
{
    RunnerWorld w;
    w.plans({ScheduledPlan::row("08:30", "开始发送", ""), ScheduledPlan::row("9:00", "停止发送", "")});

    w.runUntil({2018, 1, 11, 9, 1, 0});

    EXPECT_EQ(w.control.changes(), (std::vector<std::string>{"start 10 8:30:0", "stop 10 9:0:0",
                                                             "start 11 8:30:0", "stop 11 9:0:0"}));
    EXPECT_EQ(w.stamps(), (std::vector<std::string>{"2018年1月11", "2018年1月11"}));
    EXPECT_EQ(w.changed.load(), 4);
    const std::vector<std::string> logs = w.world.logTexts();
    EXPECT_EQ(logs, (std::vector<std::string>{"定时计划已经开启！", "定时计划-开始发送商品",
                                              "定时计划-停止发送商品", "定时计划-开始发送商品",
                                              "定时计划-停止发送商品"}));
}

TEST(PlanRunnerTest, AStartPlanFindingTheEngineRunningIsRetriedWithinTheMinuteAndNotStamped)
{
    // With the engine already running, change() answers false to each start request. The plan
    // stays unstamped, so it remains due until its minute is over.
    RunnerWorld w(true);
    w.plans({ScheduledPlan::row("08:30", "开始发送", "")});

    w.runUntil({2018, 1, 10, 8, 31, 30});

    EXPECT_TRUE(w.control.changes().empty());
    EXPECT_EQ(w.control.attempts(), 6); // every round of 08:30
    EXPECT_EQ(w.stamps(), std::vector<std::string>{"未执行"});
}

TEST(PlanRunnerTest, TheShutdownPlanSavesTheSettingsThenAsksForTheShutdown)
{
    RunnerWorld w;
    w.plans({ScheduledPlan::row("08:30", "关闭电脑", "")});

    w.runUntil({2018, 1, 10, 8, 31, 0});

    const std::vector<std::int64_t> requests = w.world.sim.power.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0], SimClock::fromLocal({2018, 1, 10, 8, 30, 0}));
    // Read back from disk instead of from the live settings, which shows that the date stamp
    // itself was saved. The fourth column holds the date of the last run.
    const std::vector<ListFile::Row> saved = ListFile::read(w.world.root.path() / "config" / "ds.qz", 4);
    ASSERT_EQ(saved.size(), 1u);
    EXPECT_EQ(saved[0][3], "2018年1月10");
}

TEST(PlanRunnerTest, AMessagePlanBroadcastsOnTheRunnersThread)
{
    RunnerWorld w;
    w.plans({ScheduledPlan::row("08:30", "发送消息", "大家早上好")});

    w.runUntil({2018, 1, 10, 8, 31, 0});

    EXPECT_EQ(w.world.journal.starting("QQ→"), std::vector<std::string>{"QQ→群A:大家早上好"});
    EXPECT_EQ(w.stamps(), std::vector<std::string>{"2018年1月10"});
    EXPECT_FALSE(w.world.flags.broadcasting());
}

// Two message plans of one minute, over two QQ groups with a 7-second pause between them.
void twoMessagePlans(RunnerWorld& w)
{
    w.world.sim.desktop.openQqChat("群B");
    w.world.edit([](Settings& s) {
        // Both ends of the range are 7, so the pause is exactly 7000 ms and the tests can
        // recognise it by its length.
        s.编辑框_群之间等待1 = "7";
        s.编辑框_群之间等待2 = "7";
        s.超级列表框_qq群 = {EngineWorld::group("群A"), EngineWorld::group("群B")};
    });
    w.plans({ScheduledPlan::row("08:30", "发送消息", "第一条"),
             ScheduledPlan::row("08:30", "发送消息", "第二条")});
}

TEST(PlanRunnerTest, ReTickingTheBoxDuringABroadcastKeepsTheBroadcastsOneAfterTheOther)
{
    RunnerWorld w;
    twoMessagePlans(w);
    std::atomic<bool> reticked{false};
    std::atomic<bool> secondWaitsItsTurn{false};
    // In the first broadcast's group pause the box is cleared and ticked again: the new runner
    // fires the second plan while the first broadcast still posts. The first waits until the
    // second has either begun to post or is waiting for its turn.
    const auto retick = [&](const SimWait& wait) {
        // Checked before the early return below, because the turn-polling wait is not 7000 ms long
        // and would otherwise go unnoticed.
        if (wait.ms == Broadcast::kTurnPollMs)
            secondWaitsItsTurn = true;
        // The second broadcast has a 7-second pause too; the exchange lets only the first such
        // pause click the box.
        if (wait.ms != 7000 || reticked.exchange(true))
            return;
        w.runner.boxClicked(false);
        ASSERT_TRUE(w.runner.boxClicked(true));
        while (!secondWaitsItsTurn && !w.world.journal.contains("QQ→群A:第二条"))
            std::this_thread::yield();
    };

    w.runUntil({2018, 1, 10, 8, 32, 0}, retick);

    // Overlapping broadcasts would put 第二条 into 群A before 第一条 reached 群B. 第一条 appears once per
    // group, so the new runner did not fire the first plan again.
    EXPECT_EQ(w.world.journal.starting("QQ→"),
              (std::vector<std::string>{"QQ→群A:第一条", "QQ→群B:第一条", "QQ→群A:第二条", "QQ→群B:第二条"}));
    EXPECT_FALSE(w.world.flags.broadcasting());
}

TEST(PlanRunnerTest, AMessagePlanWhoseDateCannotBeWrittenDoesNotBroadcast)
{
    RunnerWorld w;
    twoMessagePlans(w);
    // While the first plan broadcasts the user deletes it: the second plan is no longer where
    // the round saw it, so it cannot be stamped there and waits for the next round.
    std::atomic<bool> deleted{false};
    w.runUntil({2018, 1, 10, 8, 32, 0}, [&](const SimWait& wait) {
        // Removing row 0 moves the second plan from index 1 to index 0 while the round still holds
        // the old position. The pause ends about 8:30:07, so a later round in the same minute
        // finds the plan at its new place and posts it once.
        if (wait.ms == 7000 && !deleted.exchange(true))
            ScheduledPlan::remove(w.world.settings, 0);
    });

    EXPECT_EQ(w.world.journal.starting("QQ→"),
              (std::vector<std::string>{"QQ→群A:第一条", "QQ→群B:第一条", "QQ→群A:第二条", "QQ→群B:第二条"}));
    EXPECT_EQ(w.stamps(), std::vector<std::string>{"2018年1月10"});
}

// Closing ends the runner and the engine: a plan due in the meantime must not start the engine
// past the final save, nor may the box or the button.
TEST(PlanRunnerTest, OnceClosingHasEndedTheRunsNothingStartsTheEngine)
{
    // This world starts at 8:00:00 by default, so the 08:00 plan is due at the very moment
    // runRound is called.
    EngineWorld world;
    world.sim.desktop.openQqChat("群A");
    world.configure([](Settings& s) {
        s.选择框_QQ = true;
        s.超级列表框_qq群 = {EngineWorld::group("群A")};
        s.超级列表框_定时 = {ScheduledPlan::row("08:00", "开始发送", "")};
    });

    world.runner.end();
    world.engine.end();
    const std::unique_ptr<Waiter> waiter = world.sim.runtime.createWaiter();
    // Called directly on the test thread, since no runner thread is left to do it. The round must
    // leave the due plan unstamped as well as the engine idle.
    world.runner.runRound(*waiter);
    EXPECT_FALSE(world.runner.boxClicked(true));
    EXPECT_FALSE(world.engine.start());

    EXPECT_EQ(world.engine.state(), SendEngine::RunState::Idle);
    EXPECT_EQ(ScheduledPlan::column(world.settings.snapshot()->超级列表框_定时[0], ScheduledPlan::LastRun),
              "未执行");
    EXPECT_TRUE(world.engine.allWorkersEnded());
    EXPECT_TRUE(world.runner.allWorkersEnded());
}

TEST(PlanRunnerTest, SwitchingOnNeedsAPlanAndSwitchingOffNeedsNothing)
{
    RunnerWorld w;
    // boxClicked returns whether the runner is on afterwards: refused here for want of a plan, and
    // false again below when switching off succeeds.
    EXPECT_FALSE(w.runner.boxClicked(true));
    ASSERT_EQ(w.world.sim.dialog.questions().size(), 1u);
    EXPECT_EQ(w.world.sim.dialog.questions()[0].text, "对不起，没有定时任务【设置-定时计划】");
    EXPECT_FALSE(w.runner.isOn());
    EXPECT_TRUE(w.world.logTexts().empty());

    w.plans({ScheduledPlan::row("23:00", "停止发送", "")});
    EXPECT_TRUE(w.runner.boxClicked(true));
    EXPECT_TRUE(w.runner.isOn());
    EXPECT_FALSE(w.runner.boxClicked(false));
    EXPECT_FALSE(w.runner.isOn());
    w.runner.joinStopped();
    EXPECT_EQ(w.world.logTexts(), std::vector<std::string>{"定时计划已经开启！"});
}

} // namespace

namespace {

// Without a desktop nobody answers a question: a refusal is one log line and the runner stays
// off; the plans of a folder left with mobile Taobao run.
TEST(PlanRunnerTest, WithoutADesktopARefusalIsALogLineNotAQuestion)
{
    struct Case {
        const char* what;
        bool mobileTaobao;
        bool on;
        std::string line;
    };
    const Case cases[] = {
        {"mobile Taobao left", true, true, "定时计划已经开启！"},
        {"nothing left", false, false,
         std::string(PlanRunner::kNotSwitchedOn) + StartChecks::kNoPlanChannelWithoutDesktop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunnerWorld w;
        w.world.edit([&](Settings& s) {
            s.选择框_QQ = false; // held off: it needs the QQ windows
            s.选择框_手淘 = c.mobileTaobao;
            s.超级列表框_手淘群 = {EngineWorld::group("淘1", "", "", "g1")};
        });
        w.plans({ScheduledPlan::row("23:59", "发送消息", "晚安")});
        w.runner.withoutDesktop();
        EXPECT_EQ(w.runner.boxClicked(true), c.on);
        EXPECT_EQ(w.runner.isOn(), c.on);
        EXPECT_EQ(w.world.logTexts().back(), c.line);
        EXPECT_TRUE(w.world.sim.dialog.questions().empty());
        w.runner.end();
        w.runner.joinStopped();
    }
}

} // namespace
