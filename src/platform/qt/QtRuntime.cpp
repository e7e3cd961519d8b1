#include "platform/qt/QtRuntime.h"

#include "platform/qt/QtTimer.h"
#include "platform/qt/QtWaiter.h"

#include <utility>

Clock& QtRuntime::clock()
{
    return m_clock;
}

Random& QtRuntime::random()
{
    return m_random;
}

UiThread& QtRuntime::uiThread()
{
    return m_ui;
}

std::unique_ptr<Timer> QtRuntime::createTimer()
{
    return std::make_unique<QtTimer>(m_ui);
}

std::unique_ptr<Waiter> QtRuntime::createWaiter(std::stop_token token)
{
    return std::make_unique<QtWaiter>(std::move(token));
}
