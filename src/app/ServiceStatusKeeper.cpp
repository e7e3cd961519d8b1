#include "app/ServiceStatusKeeper.h"

#include "affiliate/AllianceSession.h"
#include "app/MainSession.h"
#include "log/ActivityLog.h"
#include "platform/Clock.h"
#include "settings/FileUtil.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

// The form the folder's lock gives its holder's start: "2027-01-03 18:10:05".
std::string timeText(const LocalDateTime& t)
{
    char text[32] = "";
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute, t.second);
    return text;
}

ServiceStatus::Channel mobileTaobao(MainSession& session, const Settings& s)
{
    const std::string name = "手淘群";
    if (!s.选择框_手淘)
        return {name, std::string(ServiceStatus::kNotTicked), {}, {}};
    if (session.mobileTaobao().sessionLost())
        return {name, std::string(ServiceStatus::kPaused), "登录失效，请在窗口版里重新登录后再启动服务", {}};
    if (!session.mobileTaobao().loggedIn())
        return {name, std::string(ServiceStatus::kPaused), "发单淘宝号未登录", {}};
    return {name, std::string(ServiceStatus::kOn), {}, {}};
}

} // namespace

ServiceStatusKeeper::ServiceStatusKeeper(Deps deps) : m_deps(std::move(deps)) {}

void ServiceStatusKeeper::tick(std::chrono::steady_clock::time_point now)
{
    const bool lost = m_deps.session.mobileTaobao().sessionLost();
    if (lost && !m_mobileLost)
        m_deps.session.log().add(kMobileLoginLost);
    m_mobileLost = lost;

    ServiceStatus status = collect();
    if (status.counts() != m_written.counts() && m_deps.print)
        m_deps.print(ActivityLog::formatTime(m_deps.clock.localNow()) + "  状态：" + status.counts());
    if (status == m_written && now - m_writtenAt < kRefresh)
        return;
    m_written = status;
    m_writtenAt = now;
    status.updated = timeText(m_deps.clock.localNow());
    FileUtil::writeSecretFileAtomic(m_deps.file, status.encode());
}

ServiceStatus ServiceStatusKeeper::collect() const
{
    MainSession& session = m_deps.session;
    const auto settings = session.settings().snapshot();
    ServiceStatus status;
    status.pid = m_deps.pid;
    status.started = m_deps.started;
    status.sending = session.engine().state() == SendEngine::RunState::Running;
    status.plansOn = session.planRunner().isOn();
    status.poolRows = session.pool().size();
    status.waiting = status.poolRows - std::min(status.poolRows, session.pool().boundary());
    status.sent = session.sentCounter().value();
    if (m_deps.desktopChannels)
        status.channels = m_deps.desktopChannels();
    status.channels.push_back(mobileTaobao(session, *settings));
    // A conversion waiting for the alliance holds the whole run. A pause a channel takes by itself
    // (the send health's) goes in here the same way, with its end in pausedUntil.
    if (session.alliance().awaitingLogin()) {
        for (ServiceStatus::Channel& channel : status.channels) {
            if (channel.state == ServiceStatus::kOn) {
                channel.state = ServiceStatus::kPaused;
                channel.reason = "联盟登录失效，需要联盟登录的转链暂停";
            }
        }
    }
    std::vector<LogRow> rows = session.log().rows(); // newest first
    rows.resize(std::min(rows.size(), ServiceStatus::kLogLines));
    for (auto row = rows.rbegin(); row != rows.rend(); ++row)
        status.lastLines.push_back(row->time + "  " + row->text);
    return status;
}

void ServiceStatusKeeper::remove()
{
    std::error_code ignored;
    std::filesystem::remove(m_deps.file, ignored);
}
