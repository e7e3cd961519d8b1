#pragma once

#include "platform/Waiter.h"

#include <atomic>

// Keeps the three heavy activities apart: the send engine working on an entry (busy flag), a
// scheduled broadcast (broadcast flag) and the pool's auto-clear (auto-clear flag). At most one of
// them works at a time. Each sets its own flag before it looks at the others', so two that start
// together always see each other. The engine gives way to both others; the auto-clear gives way to
// a broadcast, so the two never wait for each other.
class CoordinationFlags {
public:
    // The engine, at the head of a cycle: sets the busy flag and returns true, unless a broadcast
    // or an auto-clear has claimed its turn (then the busy flag stays clear: wait and try again).
    bool tryBeginEntry();
    // The engine, at the end of a cycle and on stop.
    void endEntry();

    // A broadcast: waits in steps of stepMs while another broadcast holds the flag, claims it, then
    // waits while the engine is busy and while an auto-clear works. False when the run was stopped;
    // a flag it claimed is then clear again.
    bool beginBroadcast(Waiter& waiter, int stepMs);
    void endBroadcast();

    // The auto-clear: waits in 1-second steps while a broadcast is on, then while the engine is
    // busy, holding its flag so that the engine starts no new entry. False when the run was
    // stopped; the flag is then clear again.
    bool beginAutoClear(Waiter& waiter);
    void endAutoClear();

    bool engineBusy() const { return m_busy.load(); }
    bool broadcasting() const { return m_broadcast.load(); }
    bool autoClearing() const { return m_autoClear.load(); }

    static constexpr int kAutoClearStepMs = 1000;

private:
    std::atomic<bool> m_busy{false};
    std::atomic<bool> m_broadcast{false};
    std::atomic<bool> m_autoClear{false};
};
