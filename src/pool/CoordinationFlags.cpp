#include "pool/CoordinationFlags.h"

namespace {

// Waits in steps while flag is set; false when the run was stopped.
bool waitWhile(const std::atomic<bool>& flag, Waiter& waiter, int stepMs)
{
    while (flag.load()) {
        if (!waiter.wait(stepMs)) {
            return false;
        }
    }
    return true;
}

} // namespace

bool CoordinationFlags::tryBeginEntry()
{
    m_busy.store(true);
    if (m_broadcast.load() || m_autoClear.load()) {
        m_busy.store(false);
        return false;
    }
    return true;
}

void CoordinationFlags::endEntry()
{
    m_busy.store(false);
}

bool CoordinationFlags::beginBroadcast(Waiter& waiter, int stepMs)
{
    // One broadcast at a time: the flag is claimed, never just set, so that a second broadcast
    // waits for the first instead of clearing the flag under it when it ends.
    for (bool free = false; !m_broadcast.compare_exchange_strong(free, true); free = false) {
        if (!waiter.wait(stepMs)) {
            return false;
        }
    }
    if (!waitWhile(m_busy, waiter, stepMs) || !waitWhile(m_autoClear, waiter, stepMs)) {
        m_broadcast.store(false);
        return false;
    }
    return true;
}

void CoordinationFlags::endBroadcast()
{
    m_broadcast.store(false);
}

bool CoordinationFlags::beginAutoClear(Waiter& waiter)
{
    // A broadcast that is waiting for us would wait forever if we waited for it with our flag
    // set, so the flag is only held once no broadcast is on.
    for (;;) {
        m_autoClear.store(true);
        if (!m_broadcast.load()) {
            break;
        }
        m_autoClear.store(false);
        if (!waiter.wait(kAutoClearStepMs)) {
            return false;
        }
    }
    if (!waitWhile(m_busy, waiter, kAutoClearStepMs)) {
        m_autoClear.store(false);
        return false;
    }
    return true;
}

void CoordinationFlags::endAutoClear()
{
    m_autoClear.store(false);
}
