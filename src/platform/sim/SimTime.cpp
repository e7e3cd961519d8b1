/*
 * Runs the virtual clock with its timers, scheduled actions and wait log. advance fixes a target
 * time and calls fireNextDue until nothing is due by then; each call that finds something moves
 * the clock to it and runs one callback on the calling thread. The mutex guards all state but is
 * released around callbacks, so these may read the time, change timers, schedule actions or wait
 * themselves.
 */
#include "platform/sim/SimTime.h"

#include <algorithm>
#include <utility>

SimTime::SimTime(std::int64_t startMillis) : m_now(startMillis) {}

std::int64_t SimTime::now() const
{
    std::lock_guard lock(m_mutex);
    return m_now;
}

void SimTime::advance(std::int64_t ms)
{
    std::int64_t target = 0;
    {
        std::lock_guard lock(m_mutex);
        // A negative ms counts as 0, which still fires what is already due.
        target = m_now + std::max<std::int64_t>(ms, 0);
    }
    while (fireNextDue(target)) {
    }
    std::lock_guard lock(m_mutex);
    // A callback may have moved the clock past the target: from 0, advance(100) with one tick at
    // 50 that waits 80 ends at 130, not at 100 or 180.
    m_now = std::max(m_now, target);
}

// Fires the earliest tick or action due by target; false when none is.
bool SimTime::fireNextDue(std::int64_t target)
{
    std::function<void()> callback;
    int firedTimer = 0;
    {
        std::lock_guard lock(m_mutex);
        TimerState* nextTimer = nullptr;
        for (auto& t : m_timers) {
            // Skipping a firing timer keeps a tick that waits from starting itself again.
            if (t.period > 0 && !t.firing && t.due <= target && (!nextTimer || t.due < nextTimer->due))
                nextTimer = &t;
        }
        auto nextAction =
            std::min_element(m_scheduled.begin(), m_scheduled.end(), [](const auto& a, const auto& b) {
                return a.due < b.due || (a.due == b.due && a.order < b.order);
            });
        const bool actionDue = nextAction != m_scheduled.end() && nextAction->due <= target;
        // On equal due times an action goes before a timer, and actions run in the order they were
        // scheduled.
        if (actionDue && (!nextTimer || nextAction->due <= nextTimer->due)) {
            // An action scheduled for a past time must not turn the clock back.
            m_now = std::max(m_now, nextAction->due);
            callback = std::move(nextAction->action);
            // Erased before it runs, so an action that advances the clock cannot fire twice.
            m_scheduled.erase(nextAction);
        } else if (nextTimer) {
            m_now = std::max(m_now, nextTimer->due);
            nextTimer->firing = true;
            firedTimer = nextTimer->id;
            callback = nextTimer->tick;
        } else {
            return false;
        }
    }
    if (callback)
        callback();
    // Ids start at 1, so 0 means an action ran. The timer is looked up again because its tick may
    // have removed it or moved the vector's elements.
    if (firedTimer != 0) {
        std::lock_guard lock(m_mutex);
        if (TimerState* t = timer(firedTimer)) {
            t->firing = false;
            // Ticks missed during a long tick shrink to one: with period 100, a tick fired at 100
            // that waits 250 is next due at 350, not 200.
            t->due = std::max(t->due + t->period, m_now);
        }
    }
    return true;
}

void SimTime::schedule(std::int64_t atMillis, std::function<void()> action)
{
    std::lock_guard lock(m_mutex);
    m_scheduled.push_back({atMillis, m_order++, std::move(action)});
}

int SimTime::addTimer()
{
    std::lock_guard lock(m_mutex);
    m_timers.push_back({m_nextTimerId, 0, 0, false, {}});
    return m_nextTimerId++;
}

void SimTime::removeTimer(int id)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_timers, [id](const TimerState& t) { return t.id == id; });
}

void SimTime::setTimerPeriod(int id, int ms)
{
    std::lock_guard lock(m_mutex);
    if (TimerState* t = timer(id)) {
        t->period = std::max(ms, 0);
        t->due = m_now + t->period;
    }
}

int SimTime::timerPeriod(int id) const
{
    std::lock_guard lock(m_mutex);
    const TimerState* t = timer(id);
    return t ? t->period : 0;
}

void SimTime::setTimerTick(int id, std::function<void()> tick)
{
    std::lock_guard lock(m_mutex);
    if (TimerState* t = timer(id))
        t->tick = std::move(tick);
}

// Callers hold m_mutex; the pointer is good only until m_timers changes.
SimTime::TimerState* SimTime::timer(int id)
{
    auto it =
        std::find_if(m_timers.begin(), m_timers.end(), [id](const TimerState& t) { return t.id == id; });
    return it == m_timers.end() ? nullptr : &*it;
}

const SimTime::TimerState* SimTime::timer(int id) const
{
    return const_cast<SimTime*>(this)->timer(id);
}

std::size_t SimTime::beginWait(std::int64_t ms)
{
    std::function<void(const SimWait&)> hook;
    SimWait wait;
    std::size_t index = 0;
    {
        std::lock_guard lock(m_mutex);
        wait = {m_now, ms, false};
        index = m_waits.size();
        m_waits.push_back(wait);
        hook = m_waitHook;
    }
    if (hook)
        hook(wait);
    return index;
}

void SimTime::endWait(std::size_t index, bool stopped)
{
    std::lock_guard lock(m_mutex);
    // The log may have been cleared during the wait, so an index past its end is ignored.
    if (index < m_waits.size())
        m_waits[index].stopped = stopped;
}

std::vector<SimWait> SimTime::waits() const
{
    std::lock_guard lock(m_mutex);
    return m_waits;
}

void SimTime::clearWaits()
{
    std::lock_guard lock(m_mutex);
    m_waits.clear();
}

void SimTime::setWaitHook(std::function<void(const SimWait&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_waitHook = std::move(hook);
}
