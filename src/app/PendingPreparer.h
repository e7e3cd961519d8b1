#pragma once

#include "engine/EntryPreparer.h"
#include "log/ActivityLog.h"

// Holds the engine until the link conversion is wired in: it says so once per entry and waits
// until the run is stopped, so that no entry is dropped as a failed one.
class PendingPreparer : public EntryPreparer {
public:
    static constexpr const char* kMessage = "商品转换尚未接入，停止发送后再试！";

    explicit PendingPreparer(ActivityLog& log) : m_log(log) {}
    PreparedEntry prepare(const PrepareRequest& request, Waiter& waiter) override;

private:
    ActivityLog& m_log;
};
