#include "platform/qt/AcceleratedRuntime.h"

#include "platform/qt/QtClock.h"
#include "platform/qt/QtWaiter.h"

#include <QCoreApplication>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <vector>

struct AcceleratedRuntime::Core {
    struct TimerState {
        int period = 0;
        std::int64_t due = 0;
        std::uint64_t generation = 0; // a new period calls off a tick already posted
        bool posted = false;
        std::function<void()> tick;
    };

    Core(std::int64_t start, int speedFactor, UiThread& uiThread)
        : now(start), speed(speedFactor), ui(uiThread)
    {
    }

    // Moves the clock on by ms, wakes the waits that are over and posts the ticks that fell due.
    void advance(std::int64_t ms, const std::shared_ptr<Core>& self)
    {
        std::vector<std::pair<int, std::uint64_t>> due;
        {
            std::lock_guard lock(mutex);
            now += ms;
            for (auto& [id, timer] : timers) {
                if (timer.period > 0 && !timer.posted && timer.due <= now) {
                    timer.posted = true;
                    due.emplace_back(id, timer.generation);
                }
            }
        }
        advanced.notify_all();
        for (const auto& [id, generation] : due) {
            ui.post([self, id = id, generation = generation] { self->runTick(id, generation); });
        }
    }

    void runTick(int id, std::uint64_t generation)
    {
        std::function<void()> tick;
        {
            std::lock_guard lock(mutex);
            const auto it = timers.find(id);
            if (it == timers.end()) {
                return;
            }
            TimerState& timer = it->second;
            timer.posted = false;
            if (timer.generation != generation || timer.period <= 0) {
                return;
            }
            // Like Qt's timers: the next tick a period after this one was due, never a backlog.
            timer.due += timer.period;
            if (timer.due <= now) {
                timer.due = now + timer.period;
            }
            tick = timer.tick;
        }
        if (tick) {
            tick();
        }
    }

    std::atomic<std::int64_t> now;
    const int speed;
    UiThread& ui;
    std::mutex mutex;
    std::condition_variable_any advanced;
    std::map<int, TimerState> timers;
    int nextTimerId = 1;
};

namespace {

using Core = AcceleratedRuntime::Core;

class AcceleratedClock : public Clock {
public:
    explicit AcceleratedClock(const Core& core) : m_core(core) {}
    std::int64_t nowMillis() const override { return m_core.now.load(); }
    LocalDateTime localNow() const override { return QtClock::localOf(nowMillis()); }

private:
    const Core& m_core;
};

class AcceleratedTimer : public Timer {
public:
    explicit AcceleratedTimer(std::shared_ptr<Core> core) : m_core(std::move(core))
    {
        std::lock_guard lock(m_core->mutex);
        m_id = m_core->nextTimerId++;
        m_core->timers[m_id];
    }
    ~AcceleratedTimer() override
    {
        std::lock_guard lock(m_core->mutex);
        m_core->timers.erase(m_id);
    }
    AcceleratedTimer(const AcceleratedTimer&) = delete;
    AcceleratedTimer& operator=(const AcceleratedTimer&) = delete;

    void setPeriod(int ms) override
    {
        std::lock_guard lock(m_core->mutex);
        Core::TimerState& timer = m_core->timers[m_id];
        timer.period = std::max(ms, 0);
        timer.due = m_core->now + timer.period;
        ++timer.generation;
    }
    int period() const override
    {
        std::lock_guard lock(m_core->mutex);
        return m_core->timers[m_id].period;
    }
    void onTick(std::function<void()> tick) override
    {
        std::lock_guard lock(m_core->mutex);
        m_core->timers[m_id].tick = std::move(tick);
    }

private:
    std::shared_ptr<Core> m_core;
    int m_id = 0;
};

class AcceleratedWaiter : public Waiter {
public:
    AcceleratedWaiter(std::shared_ptr<Core> core, std::stop_token token)
        : m_core(std::move(core)), m_token(std::move(token))
    {
    }

    bool wait(std::int64_t ms) override
    {
        if (m_token.stop_requested()) {
            return false;
        }
        const std::int64_t end = m_core->now + std::max<std::int64_t>(ms, 0);
        const QCoreApplication* app = QCoreApplication::instance();
        if (app != nullptr && QThread::currentThread() == app->thread()) {
            QtWaiter::serveEvents(m_token, [&]() -> std::int64_t {
                return m_core->now < end ? AcceleratedRuntime::kDriverSleepMs : 0;
            });
        } else {
            std::unique_lock lock(m_core->mutex);
            m_core->advanced.wait(lock, m_token, [&] { return m_core->now >= end; });
        }
        return !m_token.stop_requested();
    }
    bool stopRequested() const override { return m_token.stop_requested(); }
    std::stop_token stopToken() const override { return m_token; }

private:
    std::shared_ptr<Core> m_core;
    std::stop_token m_token;
};

} // namespace

AcceleratedRuntime::AcceleratedRuntime(std::int64_t startMillis, int speed)
    : m_core(std::make_shared<Core>(startMillis, std::max(speed, 1), m_ui)),
      m_clock(std::make_unique<AcceleratedClock>(*m_core))
{
    m_driver = std::jthread([core = m_core](const std::stop_token& stop) {
        using Steady = std::chrono::steady_clock;
        auto last = Steady::now();
        std::int64_t carriedMicros = 0; // virtual time below a millisecond, kept for the next step
        while (!stop.stop_requested()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(kDriverSleepMs));
            const auto at = Steady::now();
            const std::int64_t realMicros = std::min<std::int64_t>(
                std::chrono::duration_cast<std::chrono::microseconds>(at - last).count(), kMaxStepMs * 1000);
            last = at;
            carriedMicros += realMicros * core->speed;
            const std::int64_t ms = carriedMicros / 1000;
            carriedMicros %= 1000;
            if (ms > 0) {
                core->advance(ms, core);
            }
        }
    });
}

AcceleratedRuntime::~AcceleratedRuntime()
{
    m_driver.request_stop();
    m_driver.join();
}

Clock& AcceleratedRuntime::clock()
{
    return *m_clock;
}

Random& AcceleratedRuntime::random()
{
    return m_random;
}

UiThread& AcceleratedRuntime::uiThread()
{
    return m_ui;
}

std::unique_ptr<Timer> AcceleratedRuntime::createTimer()
{
    return std::make_unique<AcceleratedTimer>(m_core);
}

std::unique_ptr<Waiter> AcceleratedRuntime::createWaiter(std::stop_token token)
{
    return std::make_unique<AcceleratedWaiter>(m_core, std::move(token));
}
