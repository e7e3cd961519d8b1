#include "tools/OrderReading.h"

#include "settings/SettingsStore.h"

#include <utility>

OrderReading::OrderReading(OrderReport::Deps report, const GroupLists& groups, const SettingsStore& settings)
    : m_report(std::move(report)), m_groups(groups), m_settings(settings)
{
}

OrderReading::~OrderReading()
{
    m_run.stop();
}

void OrderReading::start(int periodIndex, std::string filter, Done done)
{
    m_run.restart(
        [this, periodIndex, filter = std::move(filter), done = std::move(done)](std::stop_token stop) {
            std::optional<OrderList> list = m_report.read(periodIndex, OrderFilter(filter), stop);
            if (!list) {
                done(std::nullopt);
                return;
            }
            auto positions = PositionEarnings::of(
                list->rows, PositionEarnings::groupPositions(m_groups, *m_settings.snapshot()));
            done(Result{std::move(*list), std::move(positions)});
        });
}

void OrderReading::stop()
{
    m_run.stop();
}
