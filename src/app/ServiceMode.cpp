#include "app/ServiceMode.h"

#include "affiliate/AllianceSession.h"
#include "app/AppResources.h"
#include "app/Application.h"
#include "app/AuthorizationWindow.h"
#include "app/GuiMessageDialog.h"
#include "app/MainSession.h"
#include "app/MainWindow.h"
#include "app/Platform.h"
#include "app/ServiceStatusKeeper.h"
#include "app/StartupWindow.h"
#include "log/ActivityLog.h"
#include "log/ServiceStatus.h"
#include "platform/Runtime.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "platform/linux/PrivateFolder.h"
#include "settings/InstallLayout.h"
#include "settings/SettingsStore.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

constexpr std::string_view kQqRefused =
    "服务模式没有桌面，不向QQ群发送（窗口粘贴需要桌面上的QQ窗口；选QQ机器人发送则不需要）！";
constexpr std::string_view kQqBotMissing =
    "服务模式没有桌面，不向QQ群发送（选了QQ机器人，但 config/services.ini 里没有配置 [qqbot]）！";
constexpr std::string_view kQqThroughBot = "服务模式经QQ机器人向QQ群发送。";
constexpr std::string_view kWeChatRefused =
    "服务模式没有桌面，不向微信群发送（微信群需要桌面上的微信窗口）！";
// The status file is looked at every second: written when what it says changed (at most once a
// second, however busy the log is) and at least every few seconds, so its time shows it is live.
constexpr int kStatusTickMs = 1000;
constexpr std::string_view kStarted =
    "服务模式已启动，没有窗口；SIGTERM 或 SIGINT 保存后退出，SIGHUP 重新读取配置。";
constexpr std::string_view kReloading = "收到 SIGHUP，重新读取配置文件……";
constexpr std::string_view kReloaded = "配置已重新读取，定时器已按新配置重启，发送池不变。";
constexpr std::string_view kStopped = "服务模式已保存配置和发送池，退出。";
constexpr std::string_view kReloadWaits = "收到 SIGHUP：配置和发送池还在加载，不重新读取。";

// One line on standard output, whole and at once, so that journald keeps each as it comes.
std::mutex g_outputMutex;

std::string oneLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            continue;
        }
        line += text[i] == '\r' || text[i] == '\n' ? ' ' : text[i];
    }
    return line;
}

void printLine(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void printRow(const LogRow& row)
{
    printLine(row.time + "  " + oneLine(row.text));
}

// Nobody is there to answer: a question takes 取消 where it is offered (it never drops, deletes
// or starts anything), 确定 otherwise, and the log keeps both.
class ServiceDialog : public GuiMessageDialog {
public:
    int ask(const std::string& text, bool withCancel, const std::string& /*title*/) override
    {
        const int answer = withCancel ? kCancel : kOk;
        say("提问：" + oneLine(text) + " —— 自动回答：" + (answer == kOk ? "确定" : "取消"));
        return answer;
    }

    // From now on the questions go to log; those asked before it are added first.
    void attach(ActivityLog& log)
    {
        std::vector<std::string> early;
        {
            std::lock_guard lock(m_mutex);
            m_log = &log;
            early.swap(m_early);
        }
        for (const std::string& line : early) {
            log.add(line);
        }
    }

    // What was asked while there was no log yet.
    std::vector<std::string> early()
    {
        std::lock_guard lock(m_mutex);
        return m_early;
    }

private:
    void say(const std::string& line)
    {
        ActivityLog* log = nullptr;
        {
            std::lock_guard lock(m_mutex);
            log = m_log;
            if (log == nullptr) {
                m_early.push_back(line);
                return;
            }
        }
        log->add(line);
    }

    std::mutex m_mutex;
    ActivityLog* m_log = nullptr;
    std::vector<std::string> m_early;
};

// The signal handler only writes the signal's number into this pipe; the UI thread reads it.
int g_signalPipe[2] = {-1, -1};

void onSignal(int number)
{
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_signalPipe[1], &byte, 1);
    errno = saved;
}

bool catchSignals()
{
    if (::pipe2(g_signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(number, &action, nullptr) != 0) {
            return false;
        }
    }
    // A reader of the log that went away must not end the program unsaved: the write just fails.
    std::signal(SIGPIPE, SIG_IGN);
    return true;
}

const char* signalName(int number)
{
    switch (number) {
    case SIGTERM:
        return "SIGTERM";
    case SIGINT:
        return "SIGINT";
    default:
        return "SIGHUP";
    }
}

QtMessageHandler g_passOn = nullptr;

// The offscreen platform's notes about windows it cannot raise or size are no news here.
void quietOffscreen(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    const std::string_view category = context.category != nullptr ? context.category : "";
    if (type != QtFatalMsg && type != QtCriticalMsg &&
        (category.starts_with("qt.qpa") || message.startsWith("This plugin does not support") ||
         message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set"))) {
        return;
    }
    if (g_passOn != nullptr) {
        g_passOn(type, context, message);
    }
}

// The QQ and WeChat ticks as the files hold them. The session runs with those that need the
// desktop off, whatever the files say (QQ through the bot needs none), and its saves write the
// files' ticks back.
class DesktopTicks {
public:
    // Before the loads: whether services.ini configures a QQ bot.
    void setBotConfigured(bool configured)
    {
        std::lock_guard lock(m_mutex);
        m_botConfigured = configured;
    }
    // A record just read from the files.
    void holdOff(Settings& s)
    {
        std::lock_guard lock(m_mutex);
        m_qq = s.选择框_QQ;
        m_weChat = s.选择框_微信;
        m_botChosen = s.单选框_QQ机器人;
        if (!qqThroughBotLocked()) {
            s.选择框_QQ = false;
        }
        s.选择框_微信 = false;
    }
    // A record about to be written.
    void restore(Settings& s) const
    {
        std::lock_guard lock(m_mutex);
        s.选择框_QQ = m_qq;
        s.选择框_微信 = m_weChat;
    }
    // One line for each ticked channel: held off, or QQ through the bot.
    void report(ActivityLog& log) const
    {
        std::lock_guard lock(m_mutex);
        if (m_qq) {
            log.add(qqThroughBotLocked() ? kQqThroughBot : m_botChosen ? kQqBotMissing : kQqRefused);
        }
        if (m_weChat) {
            log.add(kWeChatRefused);
        }
    }
    // The two channels' states as the status file shows them.
    std::vector<ServiceStatus::Channel> states() const
    {
        std::lock_guard lock(m_mutex);
        const auto held = [](std::string_view line) {
            return std::string(line.substr(0, line.size() - std::string_view("！").size()));
        };
        ServiceStatus::Channel qq{"QQ群", std::string(ServiceStatus::kNotTicked), {}, {}};
        if (m_qq) {
            qq.state = qqThroughBotLocked() ? ServiceStatus::kOn : ServiceStatus::kHeldOff;
            qq.reason = qqThroughBotLocked() ? "经QQ机器人" : held(m_botChosen ? kQqBotMissing : kQqRefused);
        }
        ServiceStatus::Channel weChat{"微信群", std::string(ServiceStatus::kNotTicked), {}, {}};
        if (m_weChat) {
            weChat.state = ServiceStatus::kHeldOff;
            weChat.reason = held(kWeChatRefused);
        }
        return {qq, weChat};
    }

private:
    bool qqThroughBotLocked() const { return m_qq && m_botChosen && m_botConfigured; }

    mutable std::mutex m_mutex;
    bool m_botConfigured = false;
    bool m_qq = false;
    bool m_weChat = false;
    bool m_botChosen = false;
};

// The running service: the session's start, the desktop channels held off, and the signals.
class Service {
public:
    Service(Application& application, ServiceDialog& dialog, DesktopTicks& ticks, const Clock& clock,
            std::filesystem::path root)
        : m_application(application), m_dialog(dialog), m_ticks(ticks), m_clock(clock),
          m_root(std::move(root))
    {
    }

    // Right after the session is made, before its loads run.
    void opened()
    {
        MainSession& session = *m_application.session();
        for (const LogRow& row :
             session.log().follow([](const LogChange& change) { printRow(change.row); })) {
            printRow(row);
        }
        m_dialog.attach(session.log());
        // Nobody is there to fill in a login window: a lost login is logged and waited out.
        session.alliance().withoutLoginHelper();
        m_ticks.setBotConfigured(session.qqBot() != nullptr);
        session.settings().setLoadEdit([&ticks = m_ticks](Settings& s) { ticks.holdOff(s); });
        session.saver().setFileEdit([&ticks = m_ticks](Settings& s) { ticks.restore(s); });
        session.log().add(kStarted);
        startStatus();
    }

    // The settings and the pool are in: the channels that need a desktop are held off, the
    // others start as 开始发送 starts them.
    void loaded()
    {
        m_loaded = true;
        MainSession& session = *m_application.session();
        if (m_stopSignal != 0) {
            stop();
            return;
        }
        m_ticks.report(session.log());
        session.startSending();
        // The plans run while 选择框_定时 is ticked; without a desktop they go to the channels that
        // need none, and a refusal is a log line rather than a question.
        if (!session.settings().snapshot()->超级列表框_定时.empty()) {
            session.planRunner().withoutDesktop();
            Q_EMIT session.window().planBoxClicked(true);
        }
    }

    void signalled(int number)
    {
        if (m_stopSignal != 0) {
            return; // already ending
        }
        if (number == SIGHUP) {
            reload();
            return;
        }
        m_stopSignal = number;
        log(std::string("收到 ") + signalName(number) + "，停止发送，保存配置和发送池后退出！");
        // Until both loads are in nothing may be saved; the stop waits for them.
        if (m_loaded) {
            stop();
        }
    }

    // The program is about to end: its status file goes with it.
    void finished()
    {
        m_statusTimer.stop();
        if (m_status) {
            m_status->remove();
        }
    }

private:
    void startStatus()
    {
        // The lock's own record of its holder: --status knows the writer by it.
        const std::optional<SingleInstance::Holder> self =
            LinuxSingleInstance().holder(m_root.string(), Application::kInstanceName);
        m_status = std::make_unique<ServiceStatusKeeper>(ServiceStatusKeeper::Deps{
            *m_application.session(), m_clock, m_root / ServiceStatus::kFileName,
            self ? self->pid : static_cast<long>(::getpid()), self ? self->started : std::string(),
            [&ticks = m_ticks] { return ticks.states(); }, printLine});
        QObject::connect(&m_statusTimer, &QTimer::timeout, [this] { m_status->tick(); });
        m_statusTimer.start(kStatusTickMs);
        m_status->tick();
    }

    void reload()
    {
        if (!m_loaded) {
            log(kReloadWaits);
            return;
        }
        MainSession& session = *m_application.session();
        session.log().add(kReloading);
        session.reloadSettings();
        m_ticks.report(session.log());
        session.log().add(kReloaded);
    }

    void log(std::string_view text)
    {
        if (MainSession* session = m_application.session()) {
            session->log().add(text);
        } else {
            printLine(std::string(text));
        }
    }

    void stop()
    {
        if (m_stopping) {
            return;
        }
        m_stopping = true;
        m_application.session()->closeWithoutAsking();
    }

    Application& m_application;
    ServiceDialog& m_dialog;
    DesktopTicks& m_ticks; // outlives the session, whose loads and saves use it
    const Clock& m_clock;
    const std::filesystem::path m_root;
    QTimer m_statusTimer;
    std::unique_ptr<ServiceStatusKeeper> m_status;
    bool m_loaded = false;
    int m_stopSignal = 0;
    bool m_stopping = false;
};

} // namespace

int ServiceMode::run(const CommandLine& line, int argc, char* argv[])
{
    // No display is needed, nor used when there is one.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    g_passOn = qInstallMessageHandler(quietOffscreen);
    AuthorizationWindow::prepareProcess();
    QApplication qt(argc, argv);

    const InstallLayout layout = InstallLayout::ofProcess();
    if (layout.installed()) {
        useDataFolder(layout.dataDir());
    }
    initAppResources();

    AppPaths::RootSources sources = AppPaths::fromProcess({});
    sources.rootOption = line.root;
    AppPaths paths(std::filesystem::absolute(AppPaths::resolveRoot(sources)));
    const std::filesystem::path root = paths.root();
    setenv(PrivateFolder::kMailboxFolderVariable, PrivateFolder::forProgramFolder(root.string()).c_str(), 1);

    if (!catchSignals()) {
        std::fprintf(stderr, "xuediao: cannot catch SIGTERM, SIGINT and SIGHUP\n");
        return 1;
    }
    const auto platform = Platform::createWithoutDesktop();
    ServiceDialog dialog;
    DesktopTicks ticks;
    Application application(std::move(paths), *platform, dialog,
                            QCoreApplication::applicationFilePath().toStdString(), 0);
    Service service(application, dialog, ticks, platform->runtime().clock(), root);
    application.setQuitHandler([&application] {
        if (MainSession* session = application.session()) {
            session->log().add(kStopped); // the last line
        }
        QCoreApplication::exit(0);
    });
    application.setLoadedHandler([&service] { service.loaded(); });
    if (!application.start()) {
        for (const std::string& question : dialog.early()) {
            std::fprintf(stderr, "xuediao: %s\n", question.c_str());
        }
        if (!application.refusal().empty()) {
            std::fprintf(stderr, "xuediao: %s\n", application.refusal().c_str());
        }
        return 1;
    }
    application.openMainWindow();
    service.opened();

    QSocketNotifier notifier(g_signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&service] {
        unsigned char byte = 0;
        while (::read(g_signalPipe[0], &byte, 1) == 1) {
            service.signalled(byte);
        }
    });
    const int code = QApplication::exec();
    service.finished();
    return code;
}
