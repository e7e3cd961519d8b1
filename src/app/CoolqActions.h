#pragma once

#include "app/GroupChoiceWindow.h"
#include "sources/CoolqBridgeServer.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class AppPaths;
class MonitorPage;
class Platform;
class TcpServer;
struct ProcessExit;
struct ServiceConfig;

// QQ-group monitoring in the window: the monitoring server, listening from the moment the main
// window exists; the 监控数据 page's buttons; the window "选择采集群"; and the two bot buttons, which
// start the QQ-bot bridge of their package with the server's port.
class CoolqActions : public QObject {
public:
    struct Deps {
        Platform& platform;
        const AppPaths& paths;
        const ServiceConfig& services;
        SettingsStore& settings;
        SendPool& pool;
        ActivityLog& log;
        StatusLine& statusLine;
        MessageDialog& dialog;
    };

    // window: the main window, parent of the choice window. settingsChanged runs when the
    // monitored groups were replaced under the page.
    CoolqActions(Deps deps, QWidget* window, std::function<void()> settingsChanged);
    ~CoolqActions() override;

    // The 监控数据 page, for the main window to take.
    MonitorPage* page() const { return m_page; }
    CoolqBridgeServer& server() { return *m_server; }
    // The choice window once a group list arrived; nullptr before.
    GroupChoiceWindow* choiceWindow() const { return m_choice; }

    // Starts the bridge of a package folder (CQair: a bot here; CQPro: a bot elsewhere).
    void startBridge(std::string_view package);

private:
    std::uint16_t configuredPort() const;
    // On the UI thread: the bridge of folder ended by itself.
    void bridgeEnded(const std::string& folder, const ProcessExit& exit);
    void showChoice(const std::vector<GroupChoice::Item>& items);

    Deps m_deps;
    QWidget* m_window;
    std::unique_ptr<TcpServer> m_tcp;
    std::unique_ptr<CoolqBridgeServer> m_server;
    MonitorPage* m_page = nullptr;
    QPointer<GroupChoiceWindow> m_choice;
    // Work posted to the UI thread checks this first.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
