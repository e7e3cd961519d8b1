#pragma once

#include "helpers/qqbridge/BridgeConfig.h"
#include "helpers/qqbridge/EventListener.h"
#include "helpers/qqbridge/OneBotApi.h"
#include "helpers/qqbridge/ProgramLink.h"
#include "helpers/qqbridge/RecentMessages.h"
#include "sources/MonitorFilters.h"

#include <QObject>
#include <QTimer>

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

// The bridge between a OneBot v11 QQ bot and xuediao's monitoring server: the bot posts its
// events here (signed when a secret is set); the group messages of the monitored groups and
// senders go to the program as records; the program's "获取群" is answered from the bot's
// get_group_list, and its "修改配置" makes the bridge read config/qun.qz and config/qq.qz again.
// Either side may go away and come back; the log says what the bridge is waiting for.
class QqBridge : public QObject {
public:
    using Log = std::function<void(const std::string&)>;

    static constexpr int kProbeDownMs = 5000;
    static constexpr int kProbeUpMs = 60000;

    QqBridge(BridgeConfig config, Log log, QObject* parent = nullptr);
    ~QqBridge() override;

    // False when the event port cannot be had.
    bool start();
    std::uint16_t eventPort() const;
    bool programConnected() const { return m_program.greeted(); }
    // Records the program has not acknowledged yet.
    std::size_t waitingRecords() const { return m_program.waiting(); }
    bool botAnswering() const { return m_botUp; }
    std::size_t forwarded() const { return m_forwarded; }
    const MonitorFilters& filters() const { return m_filters; }

private:
    int onEvent(const HttpRequestReader::Request& request, const std::string& peer);
    void onCommand(std::string_view command);
    void reloadFilters();
    void probeBot();
    void answerGroupList();

    BridgeConfig m_config;
    Log m_log;
    MonitorFilters m_filters;
    RecentMessages m_recent;
    ProgramLink m_program;
    EventListener m_events;
    OneBotApi m_api;
    QTimer m_probe;
    bool m_botUp = false;
    bool m_botStateSaid = false;
    bool m_badSignatureSaid = false;
    std::size_t m_forwarded = 0;
};
