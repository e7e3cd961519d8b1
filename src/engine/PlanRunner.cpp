#include "engine/PlanRunner.h"

#include "engine/ScheduledPlan.h"

#include <utility>

PlanRunner::PlanRunner(Deps deps) : m_deps(std::move(deps)) {}

PlanRunner::~PlanRunner()
{
    m_lifetime.request_stop();
    m_workers.stop();
    m_workers.joinStopped();
}

bool PlanRunner::boxClicked(bool ticked)
{
    switchOff();
    if (!ticked || m_lifetime.stop_requested())
        return false;
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    if (const std::optional<std::string> message = refusal(*settings)) {
        refuse(*message);
        return false;
    }
    const bool asksTheBot = m_deps.checks.asksTheBot(*settings);
    // Logged first: the runner's own lines may follow at once.
    if (!asksTheBot)
        m_deps.log.add(std::string(kSwitchedOn));
    std::lock_guard lock(m_switchMutex);
    if (m_lifetime.stop_requested())
        return false;
    m_on.store(true);
    m_workers.start([this, asksTheBot](std::stop_token token) { run(std::move(token), asksTheBot); });
    return true;
}

bool PlanRunner::botReady(std::stop_token token)
{
    const std::optional<std::string> problem = m_deps.checks.botProblem(*m_deps.settings.snapshot(), token);
    if (token.stop_requested())
        return false;
    if (!problem) {
        m_deps.log.add(std::string(kSwitchedOn));
        return true;
    }
    {
        std::lock_guard lock(m_switchMutex);
        if (token.stop_requested())
            return false;
        m_on.store(false);
        m_workers.stop(); // this thread, set aside until it has ended
    }
    if (m_deps.boxCleared)
        m_deps.boxCleared();
    m_deps.dialog.ask(*problem);
    return false;
}

bool PlanRunner::isOn() const
{
    return m_on.load();
}

void PlanRunner::switchOff()
{
    std::lock_guard lock(m_switchMutex);
    m_on.store(false);
    m_workers.stop();
}

void PlanRunner::joinStopped()
{
    m_workers.joinStopped();
}

void PlanRunner::end()
{
    {
        std::lock_guard lock(m_switchMutex);
        m_lifetime.request_stop();
    }
    switchOff();
}

bool PlanRunner::allWorkersEnded() const
{
    return m_workers.allEnded();
}

void PlanRunner::run(std::stop_token token, bool asksTheBot)
{
    if (asksTheBot && !botReady(token))
        return;
    const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(std::move(token));
    do {
        runRound(*waiter);
    } while (waiter->wait(kRoundMs));
}

void PlanRunner::runRound(Waiter& roundWaiter)
{
    const std::vector<ListFile::Row> plans = m_deps.settings.snapshot()->超级列表框_定时;
    for (std::size_t i = 0; i < plans.size() && !roundWaiter.stopRequested(); ++i) {
        const LocalDateTime now = m_deps.runtime.clock().localNow();
        if (ScheduledPlan::isDue(plans[i], now))
            fire(i, plans[i], ScheduledPlan::dateText(now));
    }
}

void PlanRunner::fire(std::size_t index, const ListFile::Row& plan, const std::string& today)
{
    const std::string kind = ScheduledPlan::column(plan, ScheduledPlan::Kind);
    if (kind == ScheduledPlan::kStart) {
        // Not stamped when the engine already runs: tried again, to no effect, within the minute.
        m_deps.engine.startForPlan([&] {
            stamp(index, plan, today);
            m_deps.log.add("定时计划-开始发送商品");
        });
    } else if (kind == ScheduledPlan::kStop) {
        m_deps.engine.stopForPlan([&] {
            stamp(index, plan, today);
            m_deps.log.add("定时计划-停止发送商品");
        });
    } else if (kind == ScheduledPlan::kMessage) {
        if (!stamp(index, plan, today))
            return;
        const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(m_lifetime.get_token());
        m_deps.broadcast.broadcastMessage(ScheduledPlan::column(plan, ScheduledPlan::Content),
                                          *m_deps.settings.snapshot(), *waiter);
    } else if (kind == ScheduledPlan::kShutDown) {
        if (!stamp(index, plan, today))
            return;
        if (m_deps.save)
            m_deps.save();
        // A refused shutdown has no message: the program goes on.
        m_deps.power.shutDown(m_lifetime.get_token());
    }
}

bool PlanRunner::stamp(std::size_t index, const ListFile::Row& plan, const std::string& today)
{
    if (!ScheduledPlan::stamp(m_deps.settings, index, plan, today))
        return false;
    if (m_deps.plansChanged)
        m_deps.plansChanged();
    return true;
}

void PlanRunner::withoutDesktop()
{
    m_withoutDesktop.store(true);
}

std::optional<std::string> PlanRunner::refusal(const Settings& s) const
{
    return m_withoutDesktop.load() ? m_deps.checks.forPlansWithoutDesktop(s) : m_deps.checks.forPlans(s);
}

void PlanRunner::refuse(const std::string& message)
{
    if (m_withoutDesktop.load())
        m_deps.log.add(kNotSwitchedOn + message);
    else
        m_deps.dialog.ask(message);
}
