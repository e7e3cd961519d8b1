/*
 * Turns a wait into a logged jump of the virtual clock and tells the caller whether to go on.
 */
#include "platform/sim/SimWaiter.h"

#include <utility>

SimWaiter::SimWaiter(SimTime& time, SimUiThread& ui, std::stop_token token)
    : m_time(time), m_ui(ui), m_token(std::move(token))
{
}

bool SimWaiter::wait(std::int64_t ms)
{
    const std::size_t index = m_time.beginWait(ms);
    // Tested after beginWait because the wait hook may request the stop; the clock then stays put.
    if (m_token.stop_requested()) {
        m_time.endWait(index, true);
        return false;
    }
    m_time.advance(ms);
    if (m_ui.isUiThread())
        m_ui.runPending();
    // Ticks, actions or posted functions may have requested a stop meanwhile.
    const bool stopped = m_token.stop_requested();
    m_time.endWait(index, stopped);
    return !stopped;
}

bool SimWaiter::stopRequested() const
{
    return m_token.stop_requested();
}

std::stop_token SimWaiter::stopToken() const
{
    return m_token;
}
