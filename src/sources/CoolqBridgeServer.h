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
#include "sources/MonitorFilters.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The monitoring server (服务器_复制端): the QQ-bot bridge connects over loopback TCP, proves that it
// knows this program folder's key (CoolqLink), and forwards the group messages of the monitored
// groups and senders; each becomes a send-pool entry after the monitoring page's text rules. The
// server asks the bridge for the bot's group list (获取群) and tells it when the monitored groups
// and senders changed (修改配置).
//
// Loopback is not trust: any local process, and any web page in the user's browser, can reach the
// port. So a connection is served only once it has proved the key: before that the only frame it
// may send is its proof, it is closed after kAuthDeadlineMs, and at most kMaxPending such
// connections wait (a new one pushes out the oldest waiting, never a bridge). Records and group
// lists are taken only from a proven bridge, commands go only to one (the one proven last), and the
// server applies the monitored groups and senders itself too. Each record is acknowledged once it
// is taken, so the bridge keeps what was not and sends it again; a record sent again is taken once.
// 标签_酷Q reads "酷Q状态：已连接" while a proven bridge is connected.
//
// Lives on the UI thread, where the TCP server's events and the timers' ticks arrive.
class CoolqBridgeServer {
public:
    static constexpr std::uint16_t kDefaultPort = 52588;
    static constexpr std::size_t kMaxPending = 8;
    static constexpr std::size_t kMaxBridges = 4;
    static constexpr int kAuthDeadlineMs = 10000;
    static constexpr std::size_t kRememberedSessions = 16;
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
        std::filesystem::path configDir; // config/: qun.qz, qq.qz and the link key, which the bridge reads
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

    // Makes sure of the link key and listens on 127.0.0.1:port (0: any free port). A port already
    // taken, or a key that cannot be written, leaves monitoring off, with a log line and no message.
    bool start(std::uint16_t port);
    std::uint16_t port() const;
    // A bridge has proved the key and is still connected.
    bool connected() const;
    // The connections being served, proven or not.
    std::size_t connectionCount() const { return m_connections.size(); }

    // 按钮_选群: asks the connected bridge for the bot's groups.
    void chooseGroups();
    // 按钮_确认选择: the ticked items replace the monitored groups (nothing ticked changes nothing).
    void confirmChoice(const std::vector<std::string>& tickedItems);
    // 按钮_监控设置生效: writes the monitored senders and groups for the bridge and tells it.
    void applySettings();

    // One message record from a proven bridge, as UTF-8 text.
    void handleRecord(std::string_view text);
    // One group-list message from a proven bridge.
    void handleGroupList(std::string_view text);

private:
    struct Connection {
        std::string peer;
        std::string start; // the first bytes it sent, to tell a web request from garbage
        CoolqStream stream;
        std::unique_ptr<Timer> deadline;
        std::string nonce; // the challenge it was sent
        std::string session;
        bool proven = false;
    };
    // Problems of unproven connections, each said once until a bridge proves itself.
    enum class Refusal { WebRequest, Garbage, Unproven, BadProof, Silent, Crowded };

    void onConnected(TcpServer::ConnectionId id, const std::string& peer);
    void onReceived(TcpServer::ConnectionId id, std::string_view bytes);
    void onDisconnected(TcpServer::ConnectionId id);
    void onDeadline(TcpServer::ConnectionId id);
    // Handles one frame; false when the connection was closed for it.
    bool handleFrame(TcpServer::ConnectionId id, const CoolqStream::Frame& frame);
    bool prove(TcpServer::ConnectionId id, const CoolqStream::Frame& frame);
    void takeRecord(TcpServer::ConnectionId id, const CoolqStream::Frame& frame);
    void refuse(TcpServer::ConnectionId id, Refusal why, const std::string& line);
    void drop(TcpServer::ConnectionId id);
    void forget(TcpServer::ConnectionId id);
    std::uint64_t& taken(const std::string& session);
    void send(std::string_view command);
    bool writeOption(std::string_view file, std::string_view text);

    Deps m_deps;
    View m_view;
    std::string m_key;
    MonitorFilters m_filters; // as last handed to the bridge
    std::map<TcpServer::ConnectionId, Connection> m_connections;
    std::vector<TcpServer::ConnectionId> m_pending; // unproven, oldest first
    std::vector<TcpServer::ConnectionId> m_bridges; // proven, in order; the last one gets commands
    std::vector<std::pair<std::string, std::uint64_t>> m_sessions; // last record taken, recent last
    std::set<Refusal> m_said;
    std::vector<std::unique_ptr<Timer>> m_retired; // deadlines of connections gone
};
