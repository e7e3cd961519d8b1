#pragma once

#include "platform/UiThread.h"

class QObject;

// The thread of the Qt application object. Needs a QCoreApplication (or subclass) to exist.
class QtUiThread : public UiThread {
public:
    QtUiThread();
    void post(std::function<void()> fn) override;
    // From a worker this blocks until the UI thread has run fn: never call it while holding
    // something the UI thread may wait for.
    void invokeAndWait(const std::function<void()>& fn) override;
    bool isUiThread() const override;

private:
    QObject* m_context;
};
