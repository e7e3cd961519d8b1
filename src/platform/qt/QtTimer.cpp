#include "platform/qt/QtTimer.h"

#include <QMetaObject>
#include <QTimer>

#include <algorithm>
#include <utility>

QtTimer::QtTimer(UiThread& ui) : m_ui(ui), m_state(std::make_shared<State>())
{
    m_ui.invokeAndWait([this] {
        m_timer = new QTimer;
        QObject::connect(m_timer, &QTimer::timeout, [state = m_state] {
            std::function<void()> tick;
            {
                std::lock_guard lock(state->mutex);
                tick = state->tick;
            }
            if (tick)
                tick();
        });
    });
}

QtTimer::~QtTimer()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->tick = nullptr;
    }
    if (m_ui.isUiThread())
        delete m_timer;
    else
        m_timer->deleteLater();
}

void QtTimer::setPeriod(int ms)
{
    ms = std::max(ms, 0);
    m_period = ms;
    auto apply = [timer = m_timer, ms] {
        if (ms > 0)
            timer->start(ms);
        else
            timer->stop();
    };
    if (m_ui.isUiThread())
        apply();
    else
        QMetaObject::invokeMethod(m_timer, apply, Qt::QueuedConnection);
}

int QtTimer::period() const
{
    return m_period;
}

void QtTimer::onTick(std::function<void()> tick)
{
    std::lock_guard lock(m_state->mutex);
    m_state->tick = std::move(tick);
}
