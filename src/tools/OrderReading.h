#pragma once

#include "affiliate/WorkerSlot.h"
#include "tools/OrderReport.h"
#include "tools/PositionEarnings.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class GroupLists;
class SettingsStore;

// The read behind 超级按钮_读取订单, on a worker of its own: the report's orders and what each
// promotion position earned for which groups. One read at a time.
class OrderReading {
public:
    struct Result {
        OrderList list;
        std::vector<PositionEarnings::Position> positions;
    };
    // Runs on the worker once the read is over; nullopt when there is nothing new to show.
    using Done = std::function<void(std::optional<Result>)>;

    OrderReading(OrderReport::Deps report, const GroupLists& groups, const SettingsStore& settings);
    ~OrderReading();
    OrderReading(const OrderReading&) = delete;
    OrderReading& operator=(const OrderReading&) = delete;

    // periodIndex: 组合框_订单天数; filter: the text of 组合框_订单PID. A read still running is
    // stopped first (its done runs with nullopt).
    void start(int periodIndex, std::string filter, Done done);
    // Asks a read in progress to stop; returns at once.
    void requestStop() { m_run.requestStop(); }
    bool idle() const { return m_run.idle(); }
    void stop();

private:
    OrderReport m_report;
    const GroupLists& m_groups;
    const SettingsStore& m_settings;
    // Stopped and joined before anything above goes.
    WorkerSlot m_run;
};
