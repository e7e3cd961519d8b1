#include "engine/SendEngine.h"

#include <utility>

namespace {

std::string joined(const std::vector<std::string>& items)
{
    std::string out;
    for (const std::string& item : items) {
        if (!out.empty())
            out += "、";
        out += item;
    }
    return out;
}

} // namespace

SendEngine::SendEngine(Deps deps)
    : m_deps(std::move(deps)), m_checks(m_deps.desktop, m_deps.classes, m_deps.groups, m_deps.channels.qq,
                                        m_deps.channels.mobileTaobao, m_deps.channels.qqBot),
      m_pauses(m_deps.runtime.random(), m_deps.log)
{
}

SendEngine::~SendEngine()
{
    {
        std::lock_guard lock(m_runMutex);
        m_workers.stop();
    }
    m_workers.joinStopped();
}

void SendEngine::buttonClicked()
{
    if (state() == RunState::Running)
        stop();
    else
        start();
}

bool SendEngine::start()
{
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    if (settings->选择框_微信一个商品几个群)
        m_wechatCursor.store(0);
    if (const std::optional<std::string> message = m_checks.forEngine(*settings)) {
        m_deps.dialog.ask(*message);
        return false;
    }
    std::lock_guard lock(m_runMutex);
    if (m_state == RunState::Running)
        return false;
    return startLocked(m_checks.asksTheBot(*settings));
}

void SendEngine::stop()
{
    std::lock_guard lock(m_runMutex);
    if (m_state == RunState::Idle)
        return;
    setStateLocked(RunState::Idle);
    m_workers.stop();
    m_deps.flags.endEntry();
}

void SendEngine::end()
{
    {
        std::lock_guard lock(m_runMutex);
        m_ended = true;
    }
    stop();
}

SendEngine::RunState SendEngine::state() const
{
    std::lock_guard lock(m_runMutex);
    return m_state;
}

std::string_view SendEngine::caption(RunState state)
{
    return state == RunState::Running ? kStopCaption : kStartCaption;
}

void SendEngine::addStateObserver(StateObserver observer)
{
    std::lock_guard lock(m_runMutex);
    m_observers.push_back(std::move(observer));
}

bool SendEngine::startForPlan(const std::function<void()>& starting)
{
    std::lock_guard lock(m_runMutex);
    if (m_state == RunState::Running || m_ended)
        return false;
    if (starting)
        starting();
    return startLocked();
}

bool SendEngine::stopForPlan(const std::function<void()>& stopping)
{
    std::lock_guard lock(m_runMutex);
    if (m_state == RunState::Idle)
        return false;
    if (stopping)
        stopping();
    setStateLocked(RunState::Idle);
    m_workers.stop();
    m_deps.flags.endEntry();
    return true;
}

void SendEngine::joinStopped()
{
    m_workers.joinStopped();
}

bool SendEngine::allWorkersEnded() const
{
    return m_workers.allEnded();
}

bool SendEngine::startLocked(bool asksTheBot)
{
    if (m_ended)
        return false;
    setStateLocked(RunState::Running);
    m_workers.start([this, asksTheBot](std::stop_token token) { run(std::move(token), asksTheBot); });
    return true;
}

void SendEngine::setStateLocked(RunState state)
{
    m_state = state;
    for (const StateObserver& observer : m_observers)
        observer(state);
}

void SendEngine::run(std::stop_token token, bool asksTheBot)
{
    const std::unique_ptr<Waiter> waiter = m_deps.runtime.createWaiter(std::move(token));
    if (asksTheBot && !botReady(*waiter))
        return;
    if (!m_deps.report.configured())
        m_deps.log.add("未配置中转服务地址，本次发送不上报群发记录。");
    while (runCycle(*waiter)) {
    }
}

bool SendEngine::runCycle(Waiter& waiter)
{
    if (!endEntry(waiter) || !waitForTurn(waiter))
        return false;
    if (!beginEntry(waiter))
        return !waiter.stopRequested(); // a broadcast or an auto-clear goes first
    m_deps.log.add("正在整理发送数据···");
    const std::optional<SendPool::Taken> taken = takeNext(waiter);
    if (!taken)
        return !waiter.stopRequested(); // the waiting rows were deleted meanwhile
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    Progress progress;
    progress.key = PostingProgress::entryKey(taken->entry.text);
    progress.resumable = !settings->选择框_微信一个商品几个群;
    progress.earlier = progress.resumable ? m_progress.find(progress.key) : std::nullopt;
    // The earlier take's number: the posted-item memory knows the groups it reached by it.
    progress.position = progress.earlier ? progress.earlier->position : taken->position;
    EntryPosting posting(postingServices(), *settings, waiter, taken->id, progress.position);
    if (progress.earlier) {
        posting.skipServed(progress.earlier->served);
        m_deps.log.add("本条数据上次停止前已发送到 " + std::to_string(progress.earlier->served.size()) +
                       std::string(kResumed));
    }
    EntryPosting::Ending ending = EntryPosting::Ending::Stopped;
    if (settings->选择框_微信一个商品几个群) {
        int cursor = m_wechatCursor.load();
        ending = posting.batchMode(cursor);
        m_wechatCursor.store(cursor);
    } else {
        ending = posting.normalMode();
    }
    return finishEntry(ending, posting, taken->id, *settings, waiter, progress);
}

bool SendEngine::botReady(Waiter& waiter)
{
    const std::optional<std::string> problem =
        m_checks.botProblem(*m_deps.settings.snapshot(), waiter.stopToken());
    if (waiter.stopRequested())
        return false;
    if (!problem)
        return true;
    // As a failed start check: idle again, then the message.
    {
        std::lock_guard lock(m_runMutex);
        if (waiter.stopRequested())
            return false;
        m_workers.stop(); // this worker, set aside until it has ended
        setStateLocked(RunState::Idle);
    }
    m_deps.dialog.ask(*problem);
    return false;
}

bool SendEngine::waitForTurn(Waiter& waiter)
{
    while (m_deps.flags.broadcasting()) {
        if (!waiter.wait(kFlagPollMs))
            return false;
    }
    while (m_deps.flags.autoClearing()) {
        if (!waiter.wait(kFlagPollMs))
            return false;
    }
    // An empty pool keeps the engine waiting, not stopped.
    while (!m_deps.pool.hasWaiting() || waitsForLogin()) {
        if (!waiter.wait(kEmptyPoolPollMs))
            return false;
    }
    return true;
}

bool SendEngine::waitsForLogin() const
{
    // With other channels on, the entries go to them and mobile Taobao is left out meanwhile.
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    return settings->选择框_手淘 && !settings->选择框_QQ && !settings->选择框_微信 &&
           m_deps.channels.mobileTaobao.sessionLost();
}

bool SendEngine::beginEntry(Waiter& waiter)
{
    std::lock_guard lock(m_runMutex);
    return !waiter.stopRequested() && m_deps.flags.tryBeginEntry();
}

std::optional<SendPool::Taken> SendEngine::takeNext(Waiter& waiter)
{
    std::lock_guard lock(m_runMutex);
    if (waiter.stopRequested())
        return std::nullopt;
    return m_deps.pool.takeNext();
}

bool SendEngine::endEntry(Waiter& waiter)
{
    std::lock_guard lock(m_runMutex);
    if (waiter.stopRequested())
        return false;
    m_deps.flags.endEntry();
    return true;
}

void SendEngine::stoppedInEntry(const EntryPosting& posting, EntryId entry, const Progress& progress)
{
    if (posting.served().empty()) {
        // No group has seen it yet (this time): it waits again, the next to post.
        if (m_deps.pool.putBack(entry) && !progress.earlier)
            m_deps.log.add(kStoppedBeforeAnyGroup);
        return;
    }
    if (!progress.resumable)
        return; // stays marked sent
    PostingProgress::Record record{progress.position, posting.served()};
    if (progress.earlier)
        record.served.insert(progress.earlier->served.begin(), progress.earlier->served.end());
    const std::size_t reached = record.served.size();
    m_progress.put(progress.key, std::move(record));
    if (m_deps.pool.putBack(entry))
        m_deps.log.add("发送已停止，本条数据已发送到 " + std::to_string(reached) +
                       std::string(kStoppedBetweenGroups));
}

bool SendEngine::finishEntry(EntryPosting::Ending ending, const EntryPosting& posting, EntryId entry,
                             const Settings& settings, Waiter& waiter, const Progress& progress)
{
    // The entry is done with, one way or another: its earlier groups need not be remembered.
    if (progress.earlier && ending != EntryPosting::Ending::Stopped &&
        ending != EntryPosting::Ending::Unreached)
        m_progress.erase(progress.key);
    switch (ending) {
    case EntryPosting::Ending::Stopped:
        stoppedInEntry(posting, entry, progress);
        return false;
    case EntryPosting::Ending::Posted:
        m_deps.sentCounter.increment();
        if (!m_pauses.entryPause(settings, waiter))
            return false;
        break;
    case EntryPosting::Ending::PostedMidPass:
        m_deps.sentCounter.increment();
        break;
    case EntryPosting::Ending::Failed:
        m_deps.pool.remove(entry);
        m_deps.log.add("获取数据失败， 5 秒后切换到下一组数据！");
        if (!waiter.wait(kFailurePauseMs))
            return false;
        break;
    case EntryPosting::Ending::Refused:
        // Asking again would get the same answer: the entry stays marked and the next one goes.
        m_deps.log.add("本条数据被拒收（" + joined(posting.refused()) + "），跳过！");
        if (!m_pauses.entryPause(settings, waiter))
            return false;
        break;
    case EntryPosting::Ending::Unreached:
        m_deps.pool.putBack(entry);
        if (waitsForLogin()) {
            // The next turn waits for the login.
            m_deps.log.add("没有发送到任何群（" + joined(posting.unreached()) +
                           "），本条数据改回未发，重新登录手淘后继续！");
            break;
        }
        m_deps.log.add("没有发送到任何群（" + joined(posting.unreached()) +
                       "），本条数据改回未发， 5 秒后重试！");
        if (!waiter.wait(kFailurePauseMs))
            return false;
        break;
    }
    if (waiter.stopRequested())
        return false;
    m_deps.pool.save();
    return endEntry(waiter);
}

EntryPosting::Services SendEngine::postingServices()
{
    return {m_deps.desktop, m_deps.classes, m_deps.groups, m_deps.preparer, m_deps.channels,
            m_deps.filters, m_deps.report,  m_deps.log,    m_pauses,        m_deps.pool};
}
