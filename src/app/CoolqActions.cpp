#include "app/CoolqActions.h"

#include "app/CoolqPackages.h"
#include "app/GroupChoiceWindow.h"
#include "app/MonitorPage.h"
#include "app/Platform.h"
#include "channels/QqBotChannel.h"
#include "platform/Processes.h"
#include "platform/Runtime.h"
#include "platform/TcpServer.h"
#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"
#include "text/TextUtil.h"

#include <charconv>
#include <csignal>
#include <filesystem>

CoolqActions::CoolqActions(Deps deps, QWidget* window, std::function<void()> settingsChanged)
    : m_deps(deps), m_window(window), m_tcp(deps.platform.createTcpServer())
{
    Runtime& runtime = m_deps.platform.runtime();
    m_server = std::make_unique<CoolqBridgeServer>(CoolqBridgeServer::Deps{
        *m_tcp, [&runtime] { return runtime.createTimer(); }, m_deps.settings, m_deps.pool, m_deps.log,
        m_deps.statusLine, m_deps.dialog, m_deps.paths.config()});
    m_server->setView({[this](const std::vector<GroupChoice::Item>& items) { showChoice(items); },
                       std::move(settingsChanged)});
    m_server->start(configuredPort());

    m_page = new MonitorPage;
    connect(m_page, &MonitorPage::chooseGroupsClicked, this, [this] { m_server->chooseGroups(); });
    connect(m_page, &MonitorPage::applyClicked, this, [this] { m_server->applySettings(); });
    connect(m_page, &MonitorPage::localBridgeClicked, this,
            [this] { startBridge(CoolqPackages::kLocalPackage); });
    connect(m_page, &MonitorPage::remoteBridgeClicked, this,
            [this] { startBridge(CoolqPackages::kRemotePackage); });
}

CoolqActions::~CoolqActions()
{
    *m_alive = false;
    // The server goes before the TCP server whose events it receives.
    m_server.reset();
    m_tcp.reset();
}

std::uint16_t CoolqActions::configuredPort() const
{
    const std::string& text = m_deps.services.coolqPort;
    unsigned port = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (ec != std::errc() || end != text.data() + text.size() || port > 65535) {
        m_deps.log.add("config/services.ini 的 [coolq] port 不是端口号：" + text + "，使用 " +
                       std::to_string(CoolqBridgeServer::kDefaultPort));
        return CoolqBridgeServer::kDefaultPort;
    }
    return static_cast<std::uint16_t>(port);
}

void CoolqActions::showChoice(const std::vector<GroupChoice::Item>& items)
{
    if (!m_choice) {
        m_choice = new GroupChoiceWindow(m_window);
        connect(m_choice, &GroupChoiceWindow::confirmed, this,
                [this](const std::vector<std::string>& ticked) { m_server->confirmChoice(ticked); });
    }
    m_choice->setItems(items);
    m_choice->show();
    m_choice->raise();
    m_choice->activateWindow();
}

void CoolqActions::startBridge(std::string_view package)
{
    namespace fs = std::filesystem;
    const std::string folder(package);
    const fs::path program = m_deps.paths.path(folder) / CoolqPackages::kBridgeProgram;
    const fs::path config = m_deps.paths.path(folder) / CoolqPackages::kBridgeConfig;
    Processes& processes = m_deps.platform.processes();
    // One bridge at a time: both packages would take the same event port. Only this program
    // folder's bridges: another folder's belongs to another account.
    int ended = 0;
    for (const std::string_view each : {CoolqPackages::kLocalPackage, CoolqPackages::kRemotePackage}) {
        ended += processes.endStartedAs(
            (m_deps.paths.path(std::string(each)) / CoolqPackages::kBridgeProgram).string());
    }
    if (ended > 0) {
        m_deps.log.add("已结束正在运行的QQ机器人桥接程序");
    }
    const std::string name(CoolqPackages::kBridgeProgram);
    const std::uint16_t port = m_server->port() != 0 ? m_server->port() : configuredPort();
    Processes::Options options;
    // A bridge that refuses to run says why on its standard error.
    options.keepErrorTail = true;
    options.onExit = [&ui = m_deps.platform.runtime().uiThread(), alive = std::weak_ptr<bool>(m_alive), this,
                      folder](const ProcessExit& exit) {
        ui.post([alive, this, folder, exit] {
            if (const auto stillAlive = alive.lock(); stillAlive && *stillAlive) {
                bridgeEnded(folder, exit);
            }
        });
    };
    std::vector<std::string> arguments = {"--config", config.string(), "--server-port", std::to_string(port)};
    // One bot, one address and token: those the posting uses, handed over where no other user
    // can read them (a command line is shown to every user of the machine).
    const QqBotConfig bot = QqBotConfig::fromServices(m_deps.services);
    if (bot.configured()) {
        arguments.emplace_back(CoolqPackages::kBridgeApiFromStdin);
        options.input = "api_url=" + bot.apiUrl + "\naccess_token=" + bot.accessToken + "\n";
    }
    std::error_code ec;
    if (!fs::exists(program, ec) || !processes.launch(program.string(), arguments, std::move(options))) {
        m_deps.dialog.ask("QQ机器人桥接程序（" + folder + "/" + name +
                          "）无法启动！\r\n请删除 config/cqbb.qz 后重新打开软件，软件会重新释放它。");
        return;
    }
    m_deps.log.add(
        "正在启动QQ机器人桥接程序（" + folder + "），它的设置在 " + folder + "/" +
        std::string(CoolqPackages::kBridgeConfig) +
        (bot.configured() ? "（QQ机器人的接口地址和访问令牌用 config/services.ini [qqbot] 的）" : "") +
        "，日志在 " + folder + "/data/qqbridge.log");
}

void CoolqActions::bridgeEnded(const std::string& folder, const ProcessExit& exit)
{
    // Ended by a newer start, or by the program's close.
    if (exit.signal == SIGKILL) {
        return;
    }
    const std::string reason = TextUtil::sanitizeUtf8(exit.lastErrorLine());
    m_deps.log.add("QQ机器人桥接程序（" + folder + "）已退出（" + exit.describe() + "）" +
                   (reason.empty() ? "" : "：" + reason));
}
