#pragma once

#include "log/ActivityLog.h"
#include "log/StatusLine.h"
#include "platform/MessageDialog.h"
#include "platform/TcpServer.h"
#include "platform/Timer.h"
#include "pool/SendPool.h"
#include "settings/SettingsStore.h"
#include "sources/CoolqStream.h"
#include "sources/GroupChoice.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// The monitoring server (服务器_复制端): the QQ-bot bridge connects over loopback TCP, greets,
// and forwards the group messages that pass its own group and sender filters; each becomes a
// send-pool entry after the monitoring page's text rules. The server asks the bridge for the
// bot's group list (获取群) and tells it when the monitored groups and senders changed (修改配置).
//
// Every connection's bytes are reassembled into messages (CoolqStream), so a message split over
// reads or two messages read together are each handled once; a connection's open message is
// complete when its sender has been quiet for kQuietMs. Commands go to the connection that greeted
// last and is still there; 标签_酷Q reads "酷Q状态：已连接" while such a connection lives.
// Connections beyond kMaxConnections are refused.
//
// Lives on the UI thread, where the TCP server's events and the timers' ticks arrive.
class CoolqBridgeServer {
public:
    static constexpr std::uint16_t kDefaultPort = 52588;
    static constexpr std::size_t kMaxConnections = 16;
    static constexpr int kQuietMs = 500;
    static constexpr std::string_view kGreeting = "已经成功连接到服务器！";
    static constexpr std::string_view kAskGroups = "获取群";
    static constexpr std::string_view kReloadFilters = "修改配置";

    struct Deps {
        TcpServer& tcp;
        std::function<std::unique_ptr<Timer>()> createTimer;
        SettingsStore& settings;
        SendPool& pool;
        ActivityLog& log;
        StatusLine& statusLine;
        MessageDialog& dialog;
        std::filesystem::path configDir; // config/: qun.qz and qq.qz, which the bridge reads
    };
    // What the window does for the server.
    struct View {
        // Shows the window "选择采集群" with these items (never empty).
        std::function<void(const std::vector<GroupChoice::Item>&)> showChoice;
        // The settings record changed under the page (the monitored groups were replaced).
        std::function<void()> settingsChanged;
    };

    explicit CoolqBridgeServer(Deps deps);
    ~CoolqBridgeServer();
    CoolqBridgeServer(const CoolqBridgeServer&) = delete;
    CoolqBridgeServer& operator=(const CoolqBridgeServer&) = delete;

    void setView(View view);

    // Listens on 127.0.0.1:port (0: any free port). A port already taken leaves monitoring off,
    // with a log line and no message.
    bool start(std::uint16_t port);
    std::uint16_t port() const;
    // A bridge has greeted and is still connected.
    bool connected() const;
    // The connections being served.
    std::size_t connectionCount() const { return m_connections.size(); }

    // 按钮_选群: asks the connected bridge for the bot's groups.
    void chooseGroups();
    // 按钮_确认选择: the ticked items replace the monitored groups (nothing ticked changes nothing).
    void confirmChoice(const std::vector<std::string>& tickedItems);
    // 按钮_监控设置生效: writes the monitored senders and groups for the bridge and tells it.
    void applySettings();

    // One message record, as it arrived.
    void handleRecord(std::string_view text);
    // One group-list message.
    void handleGroupList(std::string_view text);

private:
    struct Connection {
        std::string peer;
        CoolqStream stream;
        std::unique_ptr<Timer> quiet;
    };

    void onConnected(TcpServer::ConnectionId id, const std::string& peer);
    void onReceived(TcpServer::ConnectionId id, std::string_view bytes);
    void onDisconnected(TcpServer::ConnectionId id);
    void onQuiet(TcpServer::ConnectionId id);
    void handle(TcpServer::ConnectionId id, std::string peer, const CoolqStream::Output& out);
    void greeted(TcpServer::ConnectionId id);
    void forget(TcpServer::ConnectionId id);
    void send(std::string_view command);
    bool writeOption(std::string_view file, std::string_view text);

    Deps m_deps;
    View m_view;
    std::map<TcpServer::ConnectionId, Connection> m_connections;
    std::vector<TcpServer::ConnectionId> m_greeters; // in greeting order; the last one gets commands
    bool m_refusing = false;                         // over the connection cap, already logged
};
