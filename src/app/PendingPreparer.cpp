/*
 * Logs one notice, then blocks until the waiter's wait returns false.
 */
#include "app/PendingPreparer.h"

PreparedEntry PendingPreparer::prepare(const PrepareRequest&, Waiter& waiter)
{
    m_log.add(kMessage);
    while (waiter.wait(1000)) {
    }
    return {};
}
