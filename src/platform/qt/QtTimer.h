#pragma once

#include "platform/Timer.h"
#include "platform/UiThread.h"

#include <atomic>
#include <memory>
#include <mutex>

class QTimer;

// A QTimer living on the UI thread. setPeriod may be called from any thread (a run stops its
// own timer from its worker): the change is handed to the UI thread, period() answers at once.
class QtTimer : public Timer {
public:
    explicit QtTimer(UiThread& ui);
    ~QtTimer() override;
    QtTimer(const QtTimer&) = delete;
    QtTimer& operator=(const QtTimer&) = delete;

    void setPeriod(int ms) override;
    int period() const override;
    void onTick(std::function<void()> tick) override;

private:
    struct State {
        std::mutex mutex;
        std::function<void()> tick;
    };

    UiThread& m_ui;
    std::shared_ptr<State> m_state;
    std::atomic<int> m_period = 0;
    QTimer* m_timer = nullptr;
};
