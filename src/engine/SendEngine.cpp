#include "engine/SendEngine.h"

#include <algorithm>
#include <climits>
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
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    if (std::optional<SendHealth::Owed> owed = nextOwed(*settings))
        return sendOwed(std::move(*owed), *settings, waiter);
    m_deps.log.add("正在整理发送数据···");
    const std::optional<SendPool::Taken> taken = takeNext(waiter);
    if (!taken)
        return !waiter.stopRequested(); // the waiting rows were deleted meanwhile
    Progress progress;
    progress.key = PostingProgress::entryKey(taken->entry.text);
    progress.resumable = !settings->选择框_微信一个商品几个群;
    progress.earlier = progress.resumable ? m_progress.find(progress.key) : std::nullopt;
    // The earlier take's number: the posted-item memory knows the groups it reached by it.
    progress.position = progress.earlier ? progress.earlier->position : taken->position;
    SendPool::Taken take = *taken;
    take.position = progress.position;
    EntryPosting posting(postingServices(), *settings, waiter, take.id, take.position);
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
    return finishEntry(ending, posting, take, *settings, waiter, progress);
}

bool SendEngine::botReady(Waiter& waiter)
{
    const std::optional<std::string> problem =
        m_checks.botProblem(*m_deps.settings.snapshot(), waiter.stopToken());
    if (waiter.stopRequested())
        return false;
    if (!problem) {
        if (m_deps.health != nullptr && m_deps.channels.qqBot != nullptr)
            m_deps.health->setAccount(GroupKind::Qq, m_deps.channels.qqBot->account());
        return true;
    }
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
    while ((!m_deps.pool.hasWaiting() || waitsForLogin()) && !owesSomething()) {
        if (!waiter.wait(kEmptyPoolPollMs))
            return false;
    }
    return waitOutHolds(waiter);
}

bool SendEngine::waitOutHolds(Waiter& waiter)
{
    std::string announced;
    while (const std::optional<Hold> hold = currentHold()) {
        if (hold->line != announced) {
            m_deps.log.add(hold->line);
            announced = hold->line;
        }
        const std::int64_t left = hold->untilMs - m_deps.runtime.clock().nowMillis();
        if (!waiter.wait(std::clamp<std::int64_t>(left, kFlagPollMs, kHoldPollMs)))
            return false;
    }
    return true;
}

std::optional<SendEngine::Hold> SendEngine::currentHold()
{
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    std::vector<std::string> problems;
    const SendLimits limits = SendLimits::from(*settings, &problems);
    if (problems != m_limitProblems) {
        for (const std::string& problem : problems)
            m_deps.log.add(problem);
        m_limitProblems = std::move(problems);
    }
    const Clock& clock = m_deps.runtime.clock();
    const std::int64_t now = clock.nowMillis();
    const LocalDateTime local = clock.localNow();
    const int minute = local.hour * 60 + local.minute;
    if (limits.quietAt(minute)) {
        const std::int64_t left = std::int64_t{limits.minutesLeftInQuiet(minute)} * 60'000 -
                                  local.second * 1000 - local.millisecond;
        return Hold{"免打扰时段（" + SendLimits::clockText(limits.quietStart) + "-" +
                        SendLimits::clockText(limits.quietEnd) + "），" +
                        SendLimits::clockText(limits.quietEnd) + " 后继续发送",
                    now + left};
    }
    SendHealth* health = m_deps.health;
    if (health == nullptr)
        return std::nullopt;
    health->setLimits(limits);
    std::vector<GroupKind> on;
    if (settings->选择框_微信一个商品几个群) {
        on = {GroupKind::WeChat};
    } else {
        if (settings->选择框_QQ)
            on.push_back(GroupKind::Qq);
        if (settings->选择框_微信)
            on.push_back(GroupKind::WeChat);
        if (settings->选择框_手淘 && !m_deps.channels.mobileTaobao.sessionLost())
            on.push_back(GroupKind::MobileTaobao);
    }
    std::int64_t soonest = INT64_MAX;
    for (const GroupKind kind : on) {
        std::vector<std::string> names;
        for (const GroupEntry& group : m_deps.groups.list(kind).rows())
            names.push_back(group.name);
        const std::optional<std::int64_t> until = health->channelIdleUntil(kind, names);
        if (!until)
            return std::nullopt;
        soonest = std::min(soonest, *until);
    }
    if (on.empty())
        return std::nullopt;
    return Hold{"所有发送渠道都已暂停或达到今日上限，" + health->clockTextOf(soonest) + " 后继续发送",
                soonest};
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

bool SendEngine::finishEntry(EntryPosting::Ending ending, const EntryPosting& posting,
                             const SendPool::Taken& taken, const Settings& settings, Waiter& waiter,
                             const Progress& progress)
{
    const EntryId entry = taken.id;
    // The entry is done with, one way or another: its earlier groups need not be remembered.
    if (progress.earlier && ending != EntryPosting::Ending::Stopped &&
        ending != EntryPosting::Ending::Unreached)
        m_progress.erase(progress.key);
    if (ending == EntryPosting::Ending::Posted && !settings.选择框_微信一个商品几个群)
        keepOwed(posting, taken);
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
    case EntryPosting::Ending::Held:
        // Nothing went out: the next entry follows without the entry pause.
        m_deps.log.add("本条数据没有可发送的群（" + joined(posting.held()) + "），跳过！");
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

void SendEngine::keepOwed(const EntryPosting& posting, const SendPool::Taken& taken)
{
    if (m_deps.health == nullptr)
        return;
    const std::optional<PoolEntry> entry = m_deps.pool.entry(taken.id);
    if (!entry)
        return;
    for (const GroupKind kind : GroupKinds::kAll) {
        std::vector<std::string> groups = posting.owedGroups(kind);
        if (!groups.empty())
            m_deps.health->owe({kind, taken.id, taken.position, SendHealth::field(entry->text),
                                std::move(groups), m_deps.runtime.clock().nowMillis()});
    }
}

namespace {

std::vector<GroupKind> channelsOn(const Settings& settings)
{
    std::vector<GroupKind> on;
    if (settings.选择框_微信一个商品几个群)
        return on; // the batch mode sends each entry to a share of the groups: nothing is owed
    if (settings.选择框_QQ)
        on.push_back(GroupKind::Qq);
    if (settings.选择框_微信)
        on.push_back(GroupKind::WeChat);
    if (settings.选择框_手淘)
        on.push_back(GroupKind::MobileTaobao);
    return on;
}

} // namespace

std::optional<SendHealth::Owed> SendEngine::nextOwed(const Settings& settings)
{
    if (m_deps.health == nullptr)
        return std::nullopt;
    for (const GroupKind kind : channelsOn(settings)) {
        if (kind == GroupKind::MobileTaobao && m_deps.channels.mobileTaobao.sessionLost())
            continue; // it waits for the new login
        if (std::optional<SendHealth::Owed> owed = m_deps.health->takeOwed(kind))
            return owed;
    }
    return std::nullopt;
}

bool SendEngine::owesSomething()
{
    if (m_deps.health == nullptr)
        return false;
    const std::shared_ptr<const Settings> settings = m_deps.settings.snapshot();
    for (const GroupKind kind : channelsOn(*settings)) {
        if (kind == GroupKind::MobileTaobao && m_deps.channels.mobileTaobao.sessionLost())
            continue;
        if (m_deps.health->owes(kind))
            return true;
    }
    return false;
}

bool SendEngine::sendOwed(SendHealth::Owed owed, const Settings& settings, Waiter& waiter)
{
    const std::string label(GroupKinds::info(owed.channel).label);
    std::optional<PoolEntry> entry = owed.entry != 0 ? m_deps.pool.entry(owed.entry) : std::nullopt;
    if (!entry || SendHealth::field(entry->text) != owed.text) {
        // After a restart the entry has another id: it is the sent row with that text.
        entry.reset();
        for (const PoolEntry& row : m_deps.pool.rows()) {
            if (row.status == PoolEntry::kSent && SendHealth::field(row.text) == owed.text) {
                entry = row;
                break;
            }
        }
    }
    const SendLimits limits = SendLimits::from(settings);
    const std::int64_t period = std::int64_t{limits.sameProductHours} * 3'600'000;
    if (!entry) {
        m_deps.log.add(label + "不再补发：该数据已不在发送池中");
    } else if (period > 0 && m_deps.runtime.clock().nowMillis() - owed.atMs >= period) {
        m_deps.log.add(label + "不再补发：该数据已超过 " + std::to_string(limits.sameProductHours) + " 小时");
    } else {
        m_deps.log.add("正在补发" + label + "（" + joined(owed.groups) + "）···");
        // Only the channel that owes it, only to the groups that did not get it.
        Settings only = settings;
        only.选择框_QQ = owed.channel == GroupKind::Qq;
        only.选择框_微信 = owed.channel == GroupKind::WeChat;
        only.选择框_手淘 = owed.channel == GroupKind::MobileTaobao;
        EntryPosting posting(postingServices(), only, waiter, entry->id, owed.position);
        posting.onlyGroups(owed.groups);
        const EntryPosting::Ending ending = posting.normalMode();
        if (ending == EntryPosting::Ending::Stopped) {
            if (!posting.attempted())
                m_deps.health->owe(std::move(owed));
            return false;
        }
        if (std::vector<std::string> still = posting.owedGroups(owed.channel); !still.empty()) {
            owed.entry = entry->id;
            owed.groups = std::move(still);
            m_deps.health->owe(std::move(owed)); // the channel rests again
        } else if (ending == EntryPosting::Ending::Unreached) {
            m_deps.log.add(label + "补发未送达（" + joined(posting.unreached()) + "），不再补发");
        }
        if (ending == EntryPosting::Ending::Posted && !m_pauses.entryPause(settings, waiter))
            return false;
    }
    return endEntry(waiter);
}

EntryPosting::Services SendEngine::postingServices()
{
    return {m_deps.desktop, m_deps.classes, m_deps.groups, m_deps.preparer, m_deps.channels, m_deps.filters,
            m_deps.report,  m_deps.log,     m_pauses,      m_deps.pool,     m_deps.health};
}
