#pragma once

#include "platform/Runtime.h"
#include "platform/qt/QtClock.h"
#include "platform/qt/QtRandom.h"
#include "platform/qt/QtUiThread.h"

// The real runtime on Qt's event loop. Create it on the UI thread after the application object.
class QtRuntime : public Runtime {
public:
    Clock& clock() override;
    Random& random() override;
    UiThread& uiThread() override;
    std::unique_ptr<Timer> createTimer() override;
    std::unique_ptr<Waiter> createWaiter(std::stop_token token = {}) override;

private:
    QtClock m_clock;
    QtRandom m_random;
    QtUiThread m_ui;
};
