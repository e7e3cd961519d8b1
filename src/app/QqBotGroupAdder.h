#pragma once

#include "app/QqBotGroupsWindow.h"
#include "app/UiChannel.h"
#include "channels/GroupEntry.h"
#include "channels/QqBotChannel.h"
#include "log/ActivityLog.h"
#include "settings/ListFile.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class GroupList;
class Runtime;

// 添加QQ群 while QQ groups go through the QQ bot: reads the bot account's groups (get_group_list)
// on a worker and lets the user take some of them into the QQ group list, each with its number.
class QqBotGroupAdder : public QObject {
    Q_OBJECT
public:
    static constexpr char kNotConfigured[] =
        "QQ机器人没有设置：请在 config/services.ini 的 [qqbot] 里把 api_url 填成机器人 HTTP 接口的地址"
        "（例如 http://127.0.0.1:3000），机器人设了访问令牌时再填 access_token，然后重新打开软件。";

    // bot: the configured bot's channel, nullptr when none is configured. window: the main
    // window, parent of the choice window.
    QqBotGroupAdder(const QqBotChannel* bot, GroupList& list, Runtime& runtime, ActivityLog& log,
                    QWidget* window);
    // Stops a reading under way and waits for it.
    ~QqBotGroupAdder() override;

    // Shows the window and reads the groups; while a reading runs, only shows the window.
    void start();
    QqBotGroupsWindow* window() const { return m_window; }

    // The bot's groups, marked when the list has them: by number, or by name for a row without one.
    static std::vector<QqBotGroupsWindow::Group> marked(const std::vector<QqBotChannel::Group>& groups,
                                                        const std::vector<GroupEntry>& rows);
    // rows with a row appended for each chosen group: 序号, name, no PID, no tail, and the
    // number in cell 4.
    static std::vector<ListFile::Row> withGroups(std::vector<ListFile::Row> rows,
                                                 const std::vector<QqBotGroupsWindow::Group>& chosen);
    // What the window says when the bot did not give its groups; lines: what the reading logged,
    // newest first.
    static std::string failureText(const std::string& apiUrl, const std::vector<LogRow>& lines);

private:
    void finished(const std::optional<std::vector<QqBotChannel::Group>>& groups,
                  const std::vector<LogRow>& lines);
    void take(const std::vector<QqBotGroupsWindow::Group>& chosen);

    std::optional<QqBotConfig> m_config;
    GroupList& m_list;
    Runtime& m_runtime;
    ActivityLog& m_log;
    QPointer<QqBotGroupsWindow> m_window;
    std::shared_ptr<UiChannel> m_channel;
    bool m_reading = false;
    std::jthread m_run; // last, so it is joined before the rest goes
};
