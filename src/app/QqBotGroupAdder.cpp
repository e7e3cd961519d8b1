#include "app/QqBotGroupAdder.h"

#include "channels/GroupList.h"
#include "platform/Runtime.h"
#include "settings/GroupNumberFile.h"

#include <algorithm>

namespace {

constexpr std::string_view kListFailed = "QQ机器人获取QQ群失败：";

} // namespace

QqBotGroupAdder::QqBotGroupAdder(const QqBotChannel* bot, GroupList& list, Runtime& runtime, ActivityLog& log,
                                 QWidget* window)
    : QObject(window), m_list(list), m_runtime(runtime), m_log(log), m_window(new QqBotGroupsWindow(window)),
      m_channel(std::make_shared<UiChannel>(this))
{
    if (bot != nullptr) {
        m_config = bot->config();
    }
    connect(m_window, &QqBotGroupsWindow::confirmed, this, &QqBotGroupAdder::take);
}

QqBotGroupAdder::~QqBotGroupAdder()
{
    m_channel->detach();
    m_run.request_stop();
}

void QqBotGroupAdder::start()
{
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    if (m_reading) {
        return;
    }
    if (!m_config) {
        m_window->showFailure(kNotConfigured);
        return;
    }
    m_window->showReading(m_config->apiUrl);
    m_reading = true;
    if (m_run.joinable()) {
        m_run.join();
    }
    // A channel of its own, whose log is this reading's: the window tells its failure in its
    // words, and the activity log gets the same lines.
    m_run = std::jthread([this, config = *m_config, channel = m_channel](std::stop_token stop) {
        const auto waiter = m_runtime.createWaiter(stop);
        ActivityLog lines(m_runtime.clock());
        QqBotChannel reader(config, lines, m_runtime.clock(), [](std::string_view) { return false; });
        const std::optional<std::vector<QqBotChannel::Group>> groups = reader.groupList(*waiter);
        if (stop.stop_requested()) {
            return;
        }
        channel->post([this, groups, rows = lines.rows()] { finished(groups, rows); });
    });
}

void QqBotGroupAdder::finished(const std::optional<std::vector<QqBotChannel::Group>>& groups,
                               const std::vector<LogRow>& lines)
{
    m_reading = false;
    for (auto line = lines.rbegin(); line != lines.rend(); ++line) {
        m_log.add(line->text);
    }
    if (!m_window) {
        return;
    }
    if (!groups) {
        m_window->showFailure(failureText(m_config->apiUrl, lines));
        return;
    }
    m_window->setGroups(marked(*groups, m_list.rows()));
}

void QqBotGroupAdder::take(const std::vector<QqBotGroupsWindow::Group>& chosen)
{
    if (chosen.empty()) {
        return;
    }
    // Groups that came into the list while the window was open are not taken twice.
    std::vector<QqBotGroupsWindow::Group> fresh;
    const std::vector<GroupEntry> rows = m_list.rows();
    for (const QqBotGroupsWindow::Group& group : chosen) {
        const std::vector<QqBotGroupsWindow::Group> again = marked({{group.id, group.name}}, rows);
        if (!again.front().inList) {
            fresh.push_back(group);
        }
    }
    m_list.replaceRows(withGroups(m_list.toRows(), fresh));
    m_log.add("从QQ机器人添加QQ群完成，添加群数：" + std::to_string(fresh.size()) + " 个！");
}

std::vector<QqBotGroupsWindow::Group> QqBotGroupAdder::marked(const std::vector<QqBotChannel::Group>& groups,
                                                              const std::vector<GroupEntry>& rows)
{
    std::vector<QqBotGroupsWindow::Group> out;
    out.reserve(groups.size());
    for (const QqBotChannel::Group& group : groups) {
        const bool inList = std::any_of(rows.begin(), rows.end(), [&](const GroupEntry& row) {
            return row.number.empty() ? row.name == group.name || row.name == group.id
                                      : row.number == group.id;
        });
        out.push_back({group.id, group.name, inList});
    }
    return out;
}

std::vector<ListFile::Row> QqBotGroupAdder::withGroups(std::vector<ListFile::Row> rows,
                                                       const std::vector<QqBotGroupsWindow::Group>& chosen)
{
    for (const QqBotGroupsWindow::Group& group : chosen) {
        ListFile::Row row(GroupNumberFile::kNumberCell + 1);
        row[0] = std::to_string(rows.size() + 1);
        row[1] = group.name;
        row[GroupNumberFile::kNumberCell] = group.id;
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string QqBotGroupAdder::failureText(const std::string& apiUrl, const std::vector<LogRow>& lines)
{
    // The channel's line for a call that got no answer (httpFailureLine).
    const std::string unreachable = std::string(QqBotChannel::kService) + "请求失败：";
    const std::string last = lines.empty() ? std::string() : lines.front().text;
    if (last.starts_with(unreachable)) {
        return "连不上QQ机器人（" + apiUrl + "）：" + last.substr(unreachable.size()) +
               "\n请确认机器人正在运行并开启了 HTTP 服务，端口与 config/services.ini [qqbot] api_url 一致。";
    }
    if (last.starts_with(kListFailed)) {
        return "QQ机器人拒绝了请求：" + last.substr(kListFailed.size());
    }
    return "没能从QQ机器人读到群列表" + (last.empty() ? std::string("。") : "：" + last);
}
