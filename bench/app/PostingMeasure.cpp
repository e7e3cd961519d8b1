#include "PostingMeasure.h"
#include "ProgramWorld.h"
#include "ThreadTimes.h"

#include "app/MainWindow.h"
#include "log/ActivityLog.h"
#include "platform/Clipboard.h"
#include "platform/MailboxTransport.h"
#include "platform/Runtime.h"
#include "platform/sim/SimDesktop.h"
#include "world/DeliveryCheck.h"

#include <QAbstractButton>
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Wait {
    std::thread::id thread;
    double startMs = 0;
    std::int64_t askedMs = 0;
};

struct Line {
    std::thread::id thread;
    double atMs = 0;
    double cpuMs = 0;   // the writing thread's processor time so far
    double queueMs = 0; // its run-queue wait so far
    std::string text;
};

class Notes {
public:
    void wait(const Wait& wait)
    {
        std::lock_guard lock(m_mutex);
        m_waits.push_back(wait);
    }
    void line(Line line)
    {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    std::vector<Wait> waits() const
    {
        std::lock_guard lock(m_mutex);
        return m_waits;
    }
    std::vector<Line> lines() const
    {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<Wait> m_waits;
    std::vector<Line> m_lines;
};

class NotedWaiter : public Waiter {
public:
    NotedWaiter(std::unique_ptr<Waiter> inner, Notes& notes) : m_inner(std::move(inner)), m_notes(notes) {}

    bool wait(std::int64_t ms) override
    {
        m_notes.wait({std::this_thread::get_id(), wallMs(), ms});
        return m_inner->wait(ms);
    }
    bool stopRequested() const override { return m_inner->stopRequested(); }
    std::stop_token stopToken() const override { return m_inner->stopToken(); }

private:
    std::unique_ptr<Waiter> m_inner;
    Notes& m_notes;
};

class NotedRuntime : public Runtime {
public:
    NotedRuntime(Runtime& inner, Notes& notes) : m_inner(inner), m_notes(notes) {}

    Clock& clock() override { return m_inner.clock(); }
    Random& random() override { return m_inner.random(); }
    UiThread& uiThread() override { return m_inner.uiThread(); }
    std::unique_ptr<Timer> createTimer() override { return m_inner.createTimer(); }
    std::unique_ptr<Waiter> createWaiter(std::stop_token token) override
    {
        return std::make_unique<NotedWaiter>(m_inner.createWaiter(std::move(token)), m_notes);
    }

private:
    Runtime& m_inner;
    Notes& m_notes;
};

// The simulated platform, with its runtime's waits noted.
class LookingPlatform : public Platform {
public:
    LookingPlatform(std::unique_ptr<Platform> inner, Notes& notes)
        : m_inner(std::move(inner)), m_runtime(m_inner->runtime(), notes)
    {
    }

    Runtime& runtime() override { return m_runtime; }
    Clipboard& clipboard() override { return m_inner->clipboard(); }
    Shell& shell() override { return m_inner->shell(); }
    Processes& processes() override { return m_inner->processes(); }
    Power& power() override { return m_inner->power(); }
    SingleInstance& singleInstance() override { return m_inner->singleInstance(); }
    MailboxTransport& mailbox() override { return m_inner->mailbox(); }
    SecretBox& secrets() override { return m_inner->secrets(); }
    WorkbookReader& workbooks() override { return m_inner->workbooks(); }
    Desktop* desktop() override { return m_inner->desktop(); }

private:
    std::unique_ptr<Platform> m_inner;
    NotedRuntime m_runtime;
};

struct Span {
    std::string channel;
    double wallMs = 0;
    double askedMs = 0;
    double cpuMs = 0;
    double queueMs = 0;
};

bool startsGroup(const std::string& text)
{
    return text.rfind("正在进行第 ", 0) == 0;
}

bool endsChannel(const std::string& text)
{
    return text == "QQ群发送完成！" || text == "微信群发送完成！" || text == "手淘群发送完成！";
}

std::vector<Span> spans(const Notes& notes)
{
    const std::vector<Line> lines = notes.lines();
    const std::vector<Wait> waits = notes.waits();
    std::vector<Span> out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!startsGroup(lines[i].text)) {
            continue;
        }
        const Line& start = lines[i];
        const auto next = std::find_if(
            lines.begin() + static_cast<std::ptrdiff_t>(i) + 1, lines.end(), [&](const Line& line) {
                return line.thread == start.thread && (startsGroup(line.text) || endsChannel(line.text));
            });
        if (next == lines.end()) {
            continue;
        }
        Span span;
        for (const char* channel : {"QQ群", "微信群", "手淘群"}) {
            if (start.text.find(channel) != std::string::npos) {
                span.channel = channel;
            }
        }
        span.wallMs = next->atMs - start.atMs;
        span.cpuMs = next->cpuMs - start.cpuMs;
        span.queueMs = next->queueMs - start.queueMs;
        for (const Wait& wait : waits) {
            if (wait.thread == start.thread && wait.startMs >= start.atMs && wait.startMs < next->atMs) {
                span.askedMs += static_cast<double>(wait.askedMs);
            }
        }
        out.push_back(span);
    }
    return out;
}

} // namespace

int measurePosting(bool qqThroughBot)
{
    Notes notes;
    ProgramWorld world(
        0,
        [&](std::unique_ptr<Platform> inner) {
            return std::make_unique<LookingPlatform>(std::move(inner), notes);
        },
        qqThroughBot);
    if (!world.prepare() || !world.startProgram()) {
        return 1;
    }
    world.openMainWindow();
    world.session().log().addObserver([&](const LogChange& change) {
        notes.line({std::this_thread::get_id(), wallMs(), threadCpuMs(), runQueueWaitMs(), change.row.text});
    });
    if (!ProgramWorld::pumpUntil([&] { return world.loaded(); })) {
        return 1;
    }
    world.logIn();
    if (!ProgramWorld::pumpUntil([&] { return world.loggedIn(); })) {
        std::fprintf(stderr, "the alliance login did not arrive\n");
        return 1;
    }
    world.session().settings().update([](Settings& s) {
        const std::string none = "0";
        for (std::string Settings::*pause : {&Settings::编辑框_群之间等待1, &Settings::编辑框_群之间等待2,
                                             &Settings::编辑框_发完后等待1, &Settings::编辑框_发完后等待2}) {
            s.*pause = none;
        }
    });
    const DeliveryCheck check(world.plan());
    auto* start = world.session().window().findChild<QAbstractButton*>("按钮_开始发送");
    start->click();
    const bool delivered = ProgramWorld::pumpUntil([&] { return check.judge(world.delivered()).complete(); });
    start->click();
    ProgramWorld::pumpUntil([&] { return world.session().engine().state() == SendEngine::RunState::Idle; });
    if (!delivered) {
        std::fprintf(stderr, "the deals did not arrive: %s\n",
                     check.judge(world.delivered()).fault.value_or("some are missing").c_str());
        return 1;
    }

    std::map<std::string, std::vector<Span>> byChannel;
    for (const Span& span : spans(notes)) {
        byChannel[span.channel].push_back(span);
    }
    std::printf("per group: wall time against the waits its channel asked for (pauses 0)\n");
    std::printf("%-8s %6s %10s %10s %8s %10s %10s %14s\n", "channel", "groups", "wall ms", "waits ms",
                "ratio", "worst", "CPU ms", "queued ms");
    bool met = !byChannel.empty();
    for (const auto& [channel, list] : byChannel) {
        Span total;
        double worst = 0;
        for (const Span& span : list) {
            total.wallMs += span.wallMs;
            total.askedMs += span.askedMs;
            total.cpuMs += span.cpuMs;
            total.queueMs += span.queueMs;
            worst = std::max(worst, span.askedMs > 0 ? span.wallMs / span.askedMs : 0);
        }
        const double ratio = total.wallMs / total.askedMs;
        std::printf("%-8s %6zu %10.0f %10.0f %8.4f %10.4f %10.1f %14.1f\n", channel.c_str(), list.size(),
                    total.wallMs, total.askedMs, ratio, worst, total.cpuMs, total.queueMs);
        met = met && ratio <= 1.02;
    }
    std::printf("goal: at most 1.02\n");
    return met ? 0 : 1;
}
