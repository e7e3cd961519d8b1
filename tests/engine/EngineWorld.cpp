#include "EngineWorld.h"

#include "platform/sim/SimClock.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

void Journal::add(std::string line)
{
    std::lock_guard lock(m_mutex);
    m_lines.push_back(std::move(line));
}

std::vector<std::string> Journal::lines() const
{
    std::lock_guard lock(m_mutex);
    // Hands out a copy made under the lock, so callers can walk through it while other threads go
    // on adding lines.
    return m_lines;
}

std::vector<std::string> Journal::starting(const std::string& prefix) const
{
    std::vector<std::string> out;
    for (const std::string& line : lines()) {
        if (line.starts_with(prefix))
            out.push_back(line);
    }
    return out;
}

bool Journal::contains(const std::string& line) const
{
    // Both iterators have to come from the same copy, so the result of lines() is kept in a
    // variable.
    const std::vector<std::string> all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
}

void Journal::clear()
{
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

PreparedEntry FakePreparer::prepare(const PrepareRequest& request, Waiter&)
{
    // Recorded before the answer is worked out, so an attempt shows up even if the answer is a
    // failure.
    m_journal.add("prepare:" + std::string(GroupKinds::info(request.channel).label) + ":" + request.pid);
    // An id the pool does not know yields a blank entry, and the answer is still asked.
    const PoolEntry entry = m_pool.entry(request.entry).value_or(PoolEntry{});
    Answer answer;
    {
        std::lock_guard lock(m_mutex);
        // Copied so that the answer runs without the lock and may block or call answer() itself.
        answer = m_answer;
    }
    return answer ? answer(request, entry) : ready(request, entry);
}

void FakePreparer::answer(Answer answer)
{
    std::lock_guard lock(m_mutex);
    // Setting an empty Answer brings back the default result of ready().
    m_answer = std::move(answer);
}

PreparedEntry FakePreparer::ready(const PrepareRequest& request, const PoolEntry& entry)
{
    PreparedEntry prepared;
    prepared.ready = true;
    prepared.status = "转换完成";
    // The texts are built from the entry and the channel, so a post tells where it came from:
    // entry "E1" for QQ gives "E1·QQ群".
    prepared.text = entry.text + "·" + std::string(GroupKinds::info(request.channel).label);
    prepared.product.itemId = entry.text;
    prepared.product.messageFirstLine = "标题" + entry.text;
    prepared.product.messageText = "描述";
    prepared.product.affiliateLink = "https://s.click.test/" + entry.text;
    prepared.product.taobaoToken = "￥口令￥";
    return prepared;
}

void FakeQq::putOnClipboard(const std::string& message)
{
    m_sim.clipboard.setText(message);
}

void FakeQq::putTextOnClipboard(const std::string& text)
{
    m_sim.clipboard.setText(text);
}

SendOutcome FakeQq::pasteAndSend(WindowId window, Waiter& waiter)
{
    const std::optional<WindowInfo> info = m_sim.desktop.window(window);
    const std::string title = info ? info->title : "?";
    m_journal.add("QQ→" + title + ":" + m_sim.clipboard.text().value_or(""));
    if (!info)
        return SendOutcome::skipped("窗口已关闭");
    m_sim.desktop.backgroundClick(window, {300, info->client.height - 80});
    m_sim.desktop.pasteAndClear(window);
    m_sim.desktop.backgroundEnter(window);
    return waiter.stopRequested() ? SendOutcome::stopped(true) : SendOutcome::delivered();
}

std::vector<std::string> FakeQq::groupShortcuts()
{
    return m_sim.shell.listShortcuts(kShortcutFolder);
}

bool FakeQq::openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                           const QqGroupChannel::OpenedGroupSender& send)
{
    const std::vector<std::string> shortcuts = groupShortcuts();
    std::vector<bool> served(groupNames.size(), false); // once per pass, as the channel
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        m_journal.add("QQ打开:" + shortcuts[i]);
        m_sim.shell.open(shortcuts[i]);
        if (!waiter.wait(1000))
            return false;
        for (std::size_t g = 0; g < groupNames.size(); ++g) {
            const WindowId window = served[g] ? 0
                                              : QqGroupChannel::findGroupWindow(m_sim.desktop, groupNames[g],
                                                                                SimDesktop::kQqClass)
                                                    .value_or(0);
            if (window == 0)
                continue;
            served[g] = true;
            if (!send({i + 1, shortcuts.size(), g, groupNames[g], window}))
                return false;
            m_journal.add("QQ关闭:" + groupNames[g]);
            m_sim.desktop.close(window);
        }
    }
    return true;
}

bool FakeQq::hasMergedWindow()
{
    for (const WindowInfo& w : m_sim.desktop.windows()) {
        if (w.className == SimDesktop::kQqClass && w.title.find("个会话") != std::string::npos)
            return true;
    }
    return false;
}

SendOutcome FakeWeChat::send(WindowId window, const std::string& message, const std::string& group,
                             Waiter& waiter)
{
    const std::optional<WindowInfo> info = m_sim.desktop.window(window);
    m_journal.add("微信→" + (info ? info->title : "?") + "/" + group + ":" + message);
    if (!info)
        return SendOutcome::skipped("窗口已关闭");
    return waiter.stopRequested() ? SendOutcome::stopped(true) : SendOutcome::delivered();
}

std::optional<std::vector<QqBotChannel::Group>> FakeQqBot::groupList(Waiter&)
{
    std::lock_guard lock(m_mutex);
    return m_groups;
}

SendOutcome FakeQqBot::send(const std::string& groupId, const std::string& groupName,
                            const std::string& message, Waiter& waiter)
{
    m_journal.add("QQ机器人→" + groupId + "/" + groupName + ":" + message);
    std::lock_guard lock(m_mutex);
    if (const auto refusal = m_refusals.find(groupId); refusal != m_refusals.end())
        return SendOutcome::refusedBy(refusal->second);
    if (const auto failure = m_failures.find(groupId); failure != m_failures.end())
        return SendOutcome::skipped(failure->second);
    return waiter.stopRequested() ? SendOutcome::stopped(true) : SendOutcome::delivered();
}

std::optional<std::string> FakeQqBot::startProblem(const std::vector<GroupEntry>& groups, int,
                                                   std::stop_token)
{
    std::lock_guard lock(m_mutex);
    if (!m_groups)
        return "QQ机器人没有给出QQ群列表";
    for (const GroupEntry& group : groups) {
        std::string why;
        if (!QqBotChannel::targetOf(group, *m_groups, &why))
            return why;
    }
    return std::nullopt;
}

void FakeQqBot::unanswered(const std::string& groupId)
{
    std::lock_guard lock(m_mutex);
    m_failures[groupId] = "712 服务器未响应!";
}

void FakeQqBot::setGroups(std::optional<std::vector<QqBotChannel::Group>> groups)
{
    std::lock_guard lock(m_mutex);
    m_groups = std::move(groups);
}

void FakeQqBot::refuse(const std::string& groupId, std::string reason)
{
    std::lock_guard lock(m_mutex);
    m_refusals[groupId] = std::move(reason);
}

std::string FakeMobileTaobao::sendImage(const std::string& groupId, const std::string& pictureUrl,
                                        const std::string& width, const std::string& height, Waiter&)
{
    m_journal.add("手淘图→" + groupId + ":" + pictureUrl + "@" + width + "x" + height);
    return answer(m_imageFails);
}

std::string FakeMobileTaobao::sendText(const std::string& groupId, const std::string& text, Waiter&)
{
    m_journal.add("手淘文→" + groupId + ":" + text);
    if (m_duringText)
        m_duringText();
    return answer(m_textFails);
}

std::string FakeMobileTaobao::answer(bool fails)
{
    if (m_unanswered)
        return kNoAnswer;
    if (m_sessionExpired) {
        m_sessionLost = true;
        return kSessionLost;
    }
    // As the channel answers RGV587_ERROR.
    if (m_restricted)
        return std::string(kRestricted) + "：手淘号被拦截，可能被风控";
    return fails ? "失败" : kSuccess;
}

std::string FakeFilters::messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                                       std::string_view activityText)
{
    const auto blank = [](std::string_view text) {
        return text.find_first_not_of(" \t\r\n") == std::string::npos;
    };
    // The group tail wins over the bottom option, and text of only white space counts as absent.
    // The draw counter moves only when the bottom option is used: the first draw gives "底1" and
    // the next "底2", so tests can tell a fresh draw from a reused one. The activity text follows
    // without a line break of its own.
    std::string suffix;
    if (!blank(groupTail))
        suffix = "\r\n" + std::string(groupTail);
    else if (!blank(bottomOption))
        suffix = "\r\n底" + std::to_string(++m_draws);
    return suffix + std::string(activityText);
}

namespace {

std::unique_ptr<Timer> timerOf(SimPlatform& sim)
{
    return sim.runtime.createTimer();
}

} // namespace

EngineWorld::EngineWorld(LocalDateTime start, const std::string& relay, bool throughBot)
    : sim(SimClock::fromLocal(start)), timers{timerOf(sim), timerOf(sim), timerOf(sim)},
      settings(root.path() / "config", secrets, log, {*timers[0], *timers[1], *timers[2]}),
      poolFile(root.path() / "config" / "fsc.qz", poolFileMutex), memory(root.path() / "cache" / "cf"),
      pool({poolFile, memory, log, statusLine, sim.dialog, flags, root.path() / "cache"}),
      report(relay, "12345678", "item.taobao.com", sim.runtime.clock(),
             [this](const std::string& url, std::stop_token) {
                 journal.add("report:" + TextUtil::between(TextUtil::percentDecode(url), "mediumName=", "|"));
                 std::lock_guard lock(m_reportMutex);
                 m_reportUrls.push_back(url);
             }),
      engine({sim.runtime,
              settings,
              groups,
              pool,
              flags,
              log,
              sent,
              sim.dialog,
              sim.desktop,
              preparer,
              {qq, wechat, mobileTaobao, throughBot ? &qqBot : nullptr},
              filters,
              report,
              classes,
              &health}),
      checks(sim.desktop, classes, groups, qq, mobileTaobao, throughBot ? &qqBot : nullptr),
      broadcast({log,
                 flags,
                 sim.desktop,
                 groups,
                 sim.runtime.random(),
                 {qq, wechat, mobileTaobao, throughBot ? &qqBot : nullptr},
                 classes,
                 &health}),
      runner({sim.runtime,
              settings,
              log,
              sim.dialog,
              checks,
              engine,
              broadcast,
              sim.power,
              [this] { return settings.save(); },
              {},
              [this] {
                  journal.add("选择框_定时:cleared");
                  ++boxClears;
                  boxClears.notify_all();
              }}),
      m_start(sim.runtime.clock().nowMillis())
{
    health.showIn(statusLine);
    std::filesystem::create_directories(root.path() / "config");
    log.addObserver([this](const LogChange& change) { journal.add("log:" + change.row.text); });
    sim.runtime.time().setWaitHook([this](const SimWait& wait) {
        journal.add("wait:" + std::to_string(wait.ms));
        std::function<void(const SimWait&)> hook;
        {
            std::lock_guard lock(m_hookMutex);
            hook = m_hook;
        }
        if (hook)
            hook(wait);
    });
    configure([](Settings&) {});
}

EngineWorld::~EngineWorld()
{
    // Runner and engine are told to stop while the journal and the hook still exist. The hook
    // captures this, so it is removed before the members it uses are destroyed.
    runner.boxClicked(false);
    engine.stop();
    sim.runtime.time().setWaitHook({});
}

void EngineWorld::configure(const std::function<void(Settings&)>& edit)
{
    // Writes the defaults first and the edit last, so the edit wins. Each call resets the fields
    // listed here, but others, such as the group lists, keep their values from earlier calls.
    settings.update([&](Settings& s) {
        s.编辑框_联盟账号 = "账号";
        s.编辑框_联盟密码 = "密码";
        s.编辑框_ccess_token = "token";
        s.组合框_pidQQ群 = "Q默认(mm_1234567890_1_1)";
        s.组合框_pid微信群 = "微默认(mm_2_2_2)";
        s.组合框_pid手淘群 = "淘默认(mm_3_3_3)";
        s.编辑框_群之间等待1 = "0";
        s.编辑框_群之间等待2 = "0";
        s.编辑框_发完后等待1 = "0";
        s.编辑框_发完后等待2 = "0";
        s.编辑框_底部文字 = "";
        s.选择框_QQ = false;
        s.选择框_微信 = false;
        s.选择框_手淘 = false;
        edit(s);
    });
    // The groups are loaded from the settings as a separate step; without it the engine would go
    // on with the old lists.
    groups.loadFrom(*settings.snapshot());
}

// Unlike configure(), this restores no defaults, so it suits a change to settings already in
// place.
void EngineWorld::edit(const std::function<void(Settings&)>& edit)
{
    settings.update(edit);
    groups.loadFrom(*settings.snapshot());
}

ListFile::Row EngineWorld::group(const std::string& name, const std::string& pid, const std::string& tail,
                                 const std::string& groupId)
{
    return {"1", name, pid, tail, groupId};
}

EntryId EngineWorld::addEntry(const std::string& text)
{
    return pool.append("", text, "测试", std::string(PoolEntry::kLinked));
}

void EngineWorld::runUntil(SendEngine& ownEngine, const std::function<bool()>& done,
                           const std::function<void(const SimWait&)>& breakpoint, std::int64_t virtualLimitMs)
{
    std::atomic<bool> stopped{false};
    onWait([&](const SimWait& wait) {
        if (breakpoint)
            breakpoint(wait);
        const bool outOfTime = wait.at - m_start > virtualLimitMs;
        if (!stopped && (outOfTime || done())) {
            EXPECT_FALSE(outOfTime) << "virtual time ran out";
            ownEngine.stop();
            stopped = true;
            stopped.notify_all();
        }
    });
    ASSERT_TRUE(ownEngine.startForPlan({}));
    stopped.wait(false);
    ownEngine.joinStopped();
    onWait({});
}

void EngineWorld::onWait(std::function<void(const SimWait&)> hook)
{
    std::lock_guard lock(m_hookMutex);
    m_hook = std::move(hook);
}

std::int64_t EngineWorld::elapsed()
{
    return sim.runtime.clock().nowMillis() - m_start;
}

std::vector<std::string> EngineWorld::logTexts() const
{
    std::vector<std::string> out;
    for (const LogRow& row : log.rows())
        out.insert(out.begin(), row.text);
    return out;
}

std::vector<ListFile::Row> EngineWorld::savedPool() const
{
    // Reads the file itself and not the pool in memory, so tests see what was really saved.
    return ListFile::read(poolFile.path(), PoolEntry::kColumns);
}

std::vector<std::string> EngineWorld::reportUrls() const
{
    std::lock_guard lock(m_reportMutex);
    return m_reportUrls;
}

SendEngine::Deps EngineWorld::engineDeps(Channels channels, SendHealth* health)
{
    return {sim.runtime, settings, groups,   pool,    flags,  log,     sent,  sim.dialog,
            sim.desktop, preparer, channels, filters, report, classes, health};
}
