#include "ChildProgram.h"
#include "GuiTestSupport.h"
#include "TestPlatform.h"
#include "app/Application.h"
#include "app/ServiceStatusCommand.h"
#include "engine/ScheduledPlan.h"
#include "fakes/ConversionFakes.h"
#include "fakes/FakeOneBot.h"
#include "log/ActivityLog.h"
#include "log/ServiceStatus.h"
#include "platform/Runtime.h"
#include "platform/linux/LinuxSingleInstance.h"
#include "pool/PoolEntry.h"
#include "pool/PoolFile.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/ServiceConfig.h"
#include "settings/SettingsStore.h"
#include "sources/DealSourceClient.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gmock/gmock.h>

#include <unistd.h>

#include <csignal>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kDealText = "【测试商品】今日特价\r\nhttps://item.taobao.com/item.htm?id=123456789012";
constexpr const char* kPassword = "联盟密码-1";
constexpr const char* kPause = "17";
constexpr const char* kEditedPause = "23";
constexpr int kLimitMs = 120000;
constexpr const char* kNoDisplayLine = "没有可用的桌面显示，无法向QQ群和微信群发送";

// A program folder with a waiting deal, an alliance account, and the QQ and mobile-Taobao groups
// ticked; and the program on it with --service, its standard output read line by line.
class ServiceRun {
public:
    ServiceRun()
    {
        ensureApplication();
        m_env = childProgramEnvironment(base());
    }

    ~ServiceRun()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    QString base() const { return m_dir.path(); }
    AppPaths paths() const { return AppPaths(fs::path(base().toStdString()) / "folder"); }

    // The settings as the program's own store reads and writes them, with this user's key.
    void withStore(const std::function<void(SettingsStore&)>& use) const
    {
        TestPlatform platform(fs::path(base().toStdString()) / "config-home" / "xuediao");
        ActivityLog log(platform.runtime().clock());
        const auto clear = platform.runtime().createTimer();
        const auto self = platform.runtime().createTimer();
        const auto cloud = platform.runtime().createTimer();
        SettingsStore store(paths().config(), platform.secrets(), log, SettingsTimers{*clear, *self, *cloud});
        use(store);
    }

    // edit changes the settings written, editServices config/services.ini.
    void prepare(const std::function<void(Settings&)>& edit = {},
                 const std::function<void(ServiceConfig&)>& editServices = {}) const
    {
        const AppPaths folder = paths();
        fs::create_directories(folder.config());
        // The monitoring server on a port of its own: the default one may be taken on this machine,
        // and its complaint would come before the welcome.
        ServiceConfig services;
        services.coolqPort = "0";
        if (editServices) {
            editServices(services);
        }
        ASSERT_TRUE(FileUtil::writeFileAtomic(folder.config() / "services.ini", services.fileText()));
        withStore([&edit](SettingsStore& store) {
            Settings s;
            s.编辑框_联盟账号 = "测试账号";
            s.编辑框_联盟密码 = kPassword;
            s.编辑框_ccess_token = "session-value";
            s.编辑框_群之间等待1 = kPause;
            s.选择框_QQ = true;
            s.选择框_微信 = false;
            s.选择框_手淘 = true;
            s.超级列表框_定时.push_back(ScheduledPlan::row("23:59", ScheduledPlan::kStop, ""));
            if (edit) {
                edit(s);
            }
            ASSERT_TRUE(store.saveSettings(s));
        });
        auto entry = std::make_shared<PoolEntry>();
        entry->status = PoolEntry::kWaiting;
        entry->text = kDealText;
        entry->source = "测试";
        entry->kind = PoolEntry::kLinked;
        ASSERT_TRUE(FileUtil::writeFileAtomic(folder.pool(), PoolFile::encode({entry})));
        // Written by every save of the settings, and by nothing else: its return shows a save.
        fs::remove(folder.config() / "ydfl.qz");
    }

    void start()
    {
        m_process.setProcessEnvironment(m_env);
        m_process.start(XD_XUEDIAO, {"--service", "--root", QString::fromStdString(paths().root().string())});
        ASSERT_TRUE(m_process.waitForStarted());
    }

    // Reads standard output until a line holds text; false when the program ended or the limit
    // passed first.
    bool waitForLine(const std::string& text)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            while (m_process.canReadLine()) {
                std::string line = m_process.readLine().toStdString();
                if (!line.empty() && line.back() == '\n') {
                    line.pop_back();
                }
                m_lines.push_back(line);
                if (line.find(text) != std::string::npos) {
                    return true;
                }
            }
            if (m_process.state() == QProcess::NotRunning || timer.elapsed() > kLimitMs) {
                return false;
            }
            m_process.waitForReadyRead(1000);
        }
    }

    // Where the first line holding text is, or -1.
    int indexOf(const std::string& text) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].find(text) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    int count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& line : m_lines) {
            n += line.find(text) != std::string::npos ? 1 : 0;
        }
        return n;
    }

    // xuediao --status on the folder: its exit code and standard output.
    std::pair<int, std::string> status()
    {
        QProcess query;
        query.setProcessEnvironment(m_env);
        query.start(XD_XUEDIAO, {"--status", "--root", QString::fromStdString(paths().root().string())});
        if (!query.waitForFinished(kLimitMs) || query.exitStatus() != QProcess::NormalExit) {
            return {-1, ""};
        }
        return {query.exitCode(), query.readAllStandardOutput().toStdString()};
    }

    // The counts of the last status line the service printed ("发送池：… 条，未发：… 条，已发：… 条").
    std::string lastCounts() const
    {
        const std::string marker = "  状态：";
        for (auto line = m_lines.rbegin(); line != m_lines.rend(); ++line) {
            if (const std::size_t at = line->find(marker); at != std::string::npos) {
                return line->substr(at + marker.size());
            }
        }
        return {};
    }

    void signal(int number) const { ::kill(static_cast<pid_t>(m_process.processId()), number); }

    // The exit code once the program ended by itself; -1 when it did not, or crashed.
    int waitForEnd()
    {
        if (!m_process.waitForFinished(kLimitMs) || m_process.exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        waitForLine("\x01"); // takes in the rest of the output
        return m_process.exitCode();
    }

    QProcess& process() { return m_process; }
    const std::vector<std::string>& lines() const { return m_lines; }
    std::string errors() { return m_process.readAllStandardError().toStdString(); }

private:
    QTemporaryDir m_dir;
    QProcessEnvironment m_env;
    QProcess m_process;
    std::vector<std::string> m_lines;
};

std::string shown(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "\n  " + line;
    }
    return text;
}

// Runs on the folder, logging as it goes, without a display; QQ needs one and is left out with one
// line while the start goes on to the mobile-Taobao checks, and the plans go through theirs; a
// question takes the answer that keeps the saved deals; SIGHUP reads the files again and restarts
// the timers by them, the queued deal untouched; SIGTERM and SIGINT end it as the confirmed close
// does, with everything saved as the user left it.
TEST(ServiceModeTest, RunsWithoutWindowsAndEndsOnASignalWithEverythingSaved)
{
    for (const int stop : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(stop == SIGTERM ? "SIGTERM" : "SIGINT");
        ServiceRun run;
        run.prepare();
        run.start();
        ASSERT_TRUE(run.waitForLine("定时计划已经开启！")) << shown(run.lines()) << run.errors();
        ASSERT_TRUE(run.waitForLine("状态：发送池：1 条，未发：1 条，已发：0 条")) << shown(run.lines());

        const std::regex stamped(R"(\d{4}/\d{1,2}/\d{1,2} \d{2}:\d{2}:\d{2}  \S.*)");
        for (const std::string& line : run.lines()) {
            EXPECT_TRUE(std::regex_match(line, stamped)) << line;
        }
        EXPECT_THAT(run.lines().front(), HasSubstr("  欢迎使用！"));
        const int started = run.indexOf("服务模式已启动");
        const int kept = run.indexOf("提问：是否删除旧数据？ —— 自动回答：取消");
        const int qqRefused = run.indexOf("服务模式没有桌面，不向QQ群发送");
        const int mobileChecked = run.indexOf("提问：请登录手淘群发单号！ —— 自动回答：确定");
        EXPECT_GT(started, 0) << shown(run.lines());
        EXPECT_GT(kept, started) << shown(run.lines());
        EXPECT_GT(qqRefused, kept) << shown(run.lines());
        EXPECT_GT(mobileChecked, qqRefused) << shown(run.lines());
        // The plans go to the mobile-Taobao groups, the channel left without a desktop; nobody is
        // asked.
        EXPECT_GT(run.indexOf("定时计划已经开启！"), mobileChecked) << shown(run.lines());
        EXPECT_EQ(run.count("提问：请选择发送QQ或者QQ群"), 0) << shown(run.lines());
        EXPECT_EQ(run.count("服务模式没有桌面"), 1) << shown(run.lines());

        // --status tells what the log tells: the same counts, and each channel's state.
        const auto [code, report] = run.status();
        EXPECT_EQ(code, ServiceStatusCommand::kRunning) << report;
        EXPECT_THAT(report, HasSubstr("\n" + run.lastCounts() + "\n"));
        EXPECT_THAT(report, HasSubstr("pid " + std::to_string(run.process().processId())));
        EXPECT_THAT(report, HasSubstr("定时计划：已开启"));
        EXPECT_THAT(report, HasSubstr("QQ群：不发送（服务模式没有桌面"));
        EXPECT_THAT(report, HasSubstr("微信群：未勾选"));
        EXPECT_THAT(report, HasSubstr("手淘群：暂停（发单淘宝号未登录）"));
        EXPECT_THAT(report, HasSubstr("定时计划已经开启！"));

        // Edited while it runs, then read again: the cloud update starts by the new files, and the
        // save at the end keeps the edit rather than what the program had read at its start.
        run.withStore([](SettingsStore& store) {
            store.load();
            Settings s = *store.snapshot();
            s.编辑框_群之间等待1 = kEditedPause;
            s.选择框_开始自动更新云端 = true;
            ASSERT_TRUE(store.saveSettings(s));
        });
        run.signal(SIGHUP);
        ASSERT_TRUE(run.waitForLine("配置已重新读取")) << shown(run.lines());
        const int reloading = run.indexOf("收到 SIGHUP，重新读取配置文件");
        EXPECT_GT(reloading, 0) << shown(run.lines());
        EXPECT_EQ(run.count("服务模式没有桌面"), 2)
            << "the reloaded QQ tick is held off again" << shown(run.lines());
        ASSERT_TRUE(run.waitForLine(std::string(DealSourceClient::kNotConfigured))) << shown(run.lines());
        EXPECT_EQ(run.process().state(), QProcess::Running);

        run.signal(stop);
        EXPECT_EQ(run.waitForEnd(), 0) << shown(run.lines()) << run.errors();
        EXPECT_FALSE(fs::exists(run.paths().root() / ServiceStatus::kFileName));
        EXPECT_EQ(run.status().first, ServiceStatusCommand::kNotRunning);
        EXPECT_GT(run.indexOf(stop == SIGTERM ? "收到 SIGTERM" : "收到 SIGINT"), mobileChecked)
            << shown(run.lines());

        const AppPaths folder = run.paths();
        EXPECT_TRUE(fs::exists(folder.config() / "ydfl.qz")) << "the settings were not saved";
        const auto bytes = FileUtil::readFile(folder.pool());
        ASSERT_TRUE(bytes.has_value());
        const ListFile::Table table = ListFile::decodeTable(*bytes, PoolEntry::kColumns);
        EXPECT_FALSE(table.damaged());
        ASSERT_EQ(table.rows(), 1u);
        EXPECT_EQ(table.cell(0, 0), PoolEntry::kWaiting);
        EXPECT_EQ(table.cell(0, 2), kDealText);
        run.withStore([](SettingsStore& store) {
            store.load();
            const auto s = store.snapshot();
            EXPECT_TRUE(s->选择框_QQ) << "the file keeps the user's tick";
            EXPECT_TRUE(s->选择框_手淘);
            EXPECT_EQ(s->编辑框_联盟密码, kPassword);
            EXPECT_EQ(s->编辑框_群之间等待1, kEditedPause);
            EXPECT_TRUE(s->选择框_开始自动更新云端);
            EXPECT_EQ(s->超级列表框_定时.size(), 1u);
        });
    }
}

// QQ through the QQ bot needs no desktop: it goes on in service mode, and the start's checks pass
// it without looking for QQ windows. Chosen but without a bot in services.ini, QQ is held off.
TEST(ServiceModeTest, QqThroughTheBotGoesOnWithoutADesktop)
{
    struct Case {
        const char* what;
        std::string bot; // the QQ bot's address; "" for none
        const char* line;
        const char* state;
    };
    const Case cases[] = {
        {"bot configured", "http://127.0.0.1:9/", "服务模式经QQ机器人向QQ群发送。",
         "QQ群：发送（经QQ机器人）"},
        {"no bot", "",
         "服务模式没有桌面，不向QQ群发送（选了QQ机器人，但 config/services.ini 里没有配置 [qqbot]）",
         "QQ群：不发送（服务模式没有桌面，不向QQ群发送（选了QQ机器人"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ServiceRun run;
        run.prepare(
            [](Settings& s) {
                s.单选框_QQ机器人 = true;
                s.单选框_窗口粘贴 = false;
                s.组合框_pidQQ群 = "QQ群(mm_1_2_3)";
                s.超级列表框_qq群 = {{"1", "群A", "", "", ""}};
            },
            [&c](ServiceConfig& services) { services.qqBotApiUrl = c.bot; });
        run.start();
        ASSERT_TRUE(run.waitForLine("提问：请登录手淘群发单号！")) << shown(run.lines()) << run.errors();
        EXPECT_GT(run.indexOf(c.line), 0) << shown(run.lines());
        // The bot passes the QQ checks, which would otherwise have asked for the open QQ windows.
        EXPECT_EQ(run.count("请把要发送的QQ群打开"), 0) << shown(run.lines());
        EXPECT_EQ(run.count(kNoDisplayLine), 0) << shown(run.lines());
        ASSERT_TRUE(run.waitForLine("状态：")) << shown(run.lines());
        const auto [code, report] = run.status();
        EXPECT_EQ(code, ServiceStatusCommand::kRunning);
        EXPECT_THAT(report, HasSubstr(c.state));
        run.signal(SIGTERM);
        EXPECT_EQ(run.waitForEnd(), 0) << shown(run.lines()) << run.errors();
    }
}

// The whole road without a desktop: the waiting deal is converted and posted into the QQ group
// through the bot, and counted; --status shows the counts the service printed after it.
TEST(ServiceModeTest, ADealPostedThroughTheBotIsCountedAlikeInTheLogAndTheStatus)
{
    ensureApplication();
    ConversionFakes fakes;
    ASSERT_TRUE(fakes.start());
    FakeItem item;
    item.id = "123456789012"; // the pool's deal links it
    QImage picture(400, 400, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "JPG");
    fakes.addFile("main.jpg", jpeg.toStdString());
    item.picture = fakes.fileUrl("main.jpg");
    fakes.addProduct(item);
    FakeOneBot bot("bot-token");
    ASSERT_TRUE(bot.start());
    bot.setGroups({{"10001", "群A"}});

    ServiceRun run;
    run.prepare(
        [](Settings& s) {
            s.编辑框_ccess_token = "fake-session-value";
            s.编辑框_群之间等待1 = s.编辑框_群之间等待2 = "0";
            s.编辑框_发完后等待1 = s.编辑框_发完后等待2 = "0";
            s.选择框_手淘 = false;
            s.选择框_开启短连接 = false;
            s.单选框_QQ机器人 = true;
            s.单选框_窗口粘贴 = false;
            s.组合框_pidQQ群 = "QQ群推广(mm_12_34_56)";
            s.超级列表框_qq群 = {{"1", "群A", "", "", ""}};
            s.超级列表框_定时.clear(); // nothing stops the sending meanwhile
        },
        [&](ServiceConfig& services) {
            fakes.configure(services);
            services.qrServiceBase = fakes.server().baseUrl();
            services.qqBotApiUrl = bot.apiUrl();
            services.qqBotAccessToken = "bot-token";
        });
    run.start();
    ASSERT_TRUE(run.waitForLine("QQ群发送完成！")) << shown(run.lines()) << run.errors();
    ASSERT_TRUE(run.waitForLine("状态：发送池：1 条，未发：0 条，已发：1 条")) << shown(run.lines());
    const std::vector<FakeOneBot::Received> received = bot.received();
    // The picture and the text, each a message of its own by default.
    ASSERT_FALSE(received.empty());
    std::string text;
    for (const FakeOneBot::Received& message : received) {
        EXPECT_EQ(message.group, "10001");
        for (const FakeOneBot::Segment& segment : message.message) {
            text += segment.type == "text" ? segment.data.at("text") : "";
        }
    }
    EXPECT_THAT(text, HasSubstr("今日特价"));
    EXPECT_THAT(text, Not(HasSubstr("item.taobao.com"))) << "posted with the affiliate link";

    const auto [code, report] = run.status();
    EXPECT_EQ(code, ServiceStatusCommand::kRunning) << report;
    EXPECT_THAT(report, HasSubstr("\n" + run.lastCounts() + "\n"));
    EXPECT_THAT(report, HasSubstr("发送：发送中"));
    EXPECT_THAT(report, HasSubstr("QQ群：发送（经QQ机器人）"));
    EXPECT_THAT(report, HasSubstr("QQ群发送完成！"));
    run.signal(SIGTERM);
    EXPECT_EQ(run.waitForEnd(), 0) << shown(run.lines()) << run.errors();
}

// --status believes a status file only while the copy that wrote it holds the folder's lock, and
// only when the file is whole.
TEST(ServiceStatusCommandTest, OnlyAWholeFileOfTheLockHolderReadsAsRunning)
{
    QTemporaryDir dir;
    const fs::path root = dir.path().toStdString();
    const fs::path file = root / ServiceStatus::kFileName;
    ServiceStatus status;
    status.pid = static_cast<long>(::getpid());
    status.poolRows = 2;
    status.waiting = 1;
    status.sent = 7;

    // Left behind by a copy that ended: nobody holds the lock.
    status.started = "2027-01-03 08:00:00";
    ASSERT_TRUE(FileUtil::writeFileAtomic(file, status.encode()));
    ServiceStatusCommand::Report report = ServiceStatusCommand::read(root);
    EXPECT_EQ(report.code, ServiceStatusCommand::kNotRunning);
    EXPECT_THAT(report.text, HasSubstr("没有正在运行的雪貂服务"));

    LinuxSingleInstance lock;
    ASSERT_TRUE(lock.tryAcquire(root.string(), Application::kInstanceName));
    const std::optional<SingleInstance::Holder> holder =
        lock.holder(root.string(), Application::kInstanceName);
    ASSERT_TRUE(holder.has_value());
    status.started = holder->started;
    ServiceStatus other = status;
    other.pid = status.pid + 1;
    ServiceStatus earlier = status;
    earlier.started = "2000-01-01 00:00:00"; // the same pid, an earlier holder's
    const std::string whole = status.encode();
    struct Case {
        const char* what;
        std::optional<std::string> bytes; // nullopt: no file
        int code;
    };
    const Case cases[] = {
        {"whole, by the holder", whole, ServiceStatusCommand::kRunning},
        {"none yet (the window, or a service starting)", std::nullopt, ServiceStatusCommand::kNotRunning},
        {"by another process", other.encode(), ServiceStatusCommand::kNotRunning},
        {"by an earlier holder", earlier.encode(), ServiceStatusCommand::kNotRunning},
        {"cut short", whole.substr(0, whole.size() / 2), ServiceStatusCommand::kNotRunning},
        {"without its last byte", whole.substr(0, whole.size() - 1), ServiceStatusCommand::kNotRunning},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(file);
        if (c.bytes) {
            ASSERT_TRUE(FileUtil::writeFileAtomic(file, *c.bytes));
        }
        report = ServiceStatusCommand::read(root);
        EXPECT_EQ(report.code, c.code) << report.text;
        if (c.code == ServiceStatusCommand::kRunning) {
            EXPECT_EQ(report.text, status.describe());
        } else {
            EXPECT_THAT(report.text, HasSubstr("没有正在运行的雪貂服务"));
        }
    }
}

} // namespace
