#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

// One wait of a run, as the virtual clock saw it.
struct SimWait {
    std::int64_t at = 0;  // virtual time when the wait began
    std::int64_t ms = 0;  // the duration asked for
    bool stopped = false; // it returned false: the run was stopped before or during it
};

// The virtual clock behind the simulated runtime.
//
// Time moves only when someone waits (or a test advances it): a wait of ms moves the clock
// forward by ms at once, and on its way fires every timer tick and scheduled action that falls
// due, in order of due time, on the waiting thread. So a worker that waits 60 seconds returns
// at once, 60 virtual seconds later, with every tick of that minute already run. A timer whose
// tick is still running (its tick waits) is not fired again until the tick returns, as with
// real timers. Safe to use from several threads; callbacks run outside the lock.
class SimTime {
public:
    explicit SimTime(std::int64_t startMillis);

    std::int64_t now() const;
    // Moves the clock forward by ms, firing what falls due on the way.
    void advance(std::int64_t ms);
    // Runs action once when the clock reaches atMillis (at once on the next advance when that
    // time has passed).
    void schedule(std::int64_t atMillis, std::function<void()> action);

    // Timers: a period of 0 stops one; a new period counts from now.
    int addTimer();
    void removeTimer(int id);
    void setTimerPeriod(int id, int ms);
    int timerPeriod(int id) const;
    void setTimerTick(int id, std::function<void()> tick);

    // The wait log. beginWait records a wait (and runs the wait hook, a test's breakpoint, on
    // the waiting thread); endWait marks whether it was stopped.
    std::size_t beginWait(std::int64_t ms);
    void endWait(std::size_t index, bool stopped);
    std::vector<SimWait> waits() const;
    void clearWaits();
    void setWaitHook(std::function<void(const SimWait&)> hook);

private:
    struct TimerState {
        int id = 0;
        int period = 0;
        std::int64_t due = 0;
        bool firing = false;
        std::function<void()> tick;
    };
    struct Scheduled {
        std::int64_t due = 0;
        std::uint64_t order = 0;
        std::function<void()> action;
    };

    bool fireNextDue(std::int64_t target);
    TimerState* timer(int id);
    const TimerState* timer(int id) const;

    mutable std::mutex m_mutex;
    std::int64_t m_now;
    std::uint64_t m_order = 0;
    int m_nextTimerId = 1;
    std::vector<TimerState> m_timers;
    std::vector<Scheduled> m_scheduled;
    std::vector<SimWait> m_waits;
    std::function<void(const SimWait&)> m_waitHook;
};
