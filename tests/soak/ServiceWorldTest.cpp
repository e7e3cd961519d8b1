#include "ChildProgram.h"
// The program as a service (xuediao --service) in a child process, on a sandbox program folder
// whose logins were handed in on an earlier run, with the sandbox's fake services in this process.

#include "log/ActivityLog.h"
#include "platform/linux/SodiumSecretBox.h"
#include "platform/sim/SimPlatform.h"
#include "pool/PoolEntry.h"
#include "settings/AppPaths.h"
#include "settings/FileUtil.h"
#include "settings/ListFile.h"
#include "settings/SealedLoginFile.h"
#include "settings/SettingsStore.h"
#include "text/LoginAnswer.h"
#include "world/DeliveryCheck.h"
#include "world/MonitoredGroup.h"
#include "world/QqBotGroups.h"
#include "world/SamplePicture.h"
#include "world/SampleServices.h"
#include "world/SandboxFolder.h"
#include "world/WorldPlan.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>

#include <gmock/gmock.h>

#include <sys/file.h>

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <tuple>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using ::testing::HasSubstr;

constexpr int kLimitMs = 150000;
constexpr const char* kStarted = "服务模式已启动";
constexpr const char* kStopLine = "服务模式已保存配置和发送池，退出。";
constexpr const char* kTakesEntry = "正在整理发送数据";

void ensureApplication()
{
    static int argc = 1;
    static char name[] = "service-world-test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QGuiApplication(argc, argv); // never destroyed, as Qt prefers
    (void)app;
}

// A port on 127.0.0.1 nobody listens on right now, for the program's monitoring server: the
// bridge in this process has to know it before the program starts.
std::uint16_t freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) {
        return 0;
    }
    return probe.serverPort();
}

// A log line's time stamp as numbers, for ordering.
std::optional<std::tuple<int, int, int, int, int, int>> stampOf(const std::string& line)
{
    static const std::regex stamped(R"(^(\d{4})/(\d{1,2})/(\d{1,2}) (\d{2}):(\d{2}):(\d{2})  \S)");
    std::smatch m;
    if (!std::regex_search(line, m, stamped)) {
        return std::nullopt;
    }
    return std::make_tuple(std::stoi(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4]),
                           std::stoi(m[5]), std::stoi(m[6]));
}

// The sandbox world, with the program in a child process: the fakes, the monitored group's bot
// and bridge and the QQ bot of the QQ groups here, the program folder written as a user who logged
// in on an earlier run left it (the alliance and sending-account logins sealed with this user's
// key); the QQ groups posted through the bot (a service has no QQ windows), and the mobile-Taobao
// groups.
class ServiceWorld {
public:
    enum class Sources { Every, PoolOnly };

    ServiceWorld(std::size_t deals, Sources sources)
        : m_sources(sources), m_plan(planOf(deals)), m_check(m_plan)
    {
        ensureApplication();
        m_env = childProgramEnvironment(base());
    }

    ~ServiceWorld() { stopChild(); }

    QString base() const { return m_dir.path(); }
    const AppPaths& paths() const { return m_paths; }
    const WorldPlan& plan() const { return m_plan; }

    // The fakes, the folder and the kept logins. What failed, if anything.
    std::optional<std::string> prepare()
    {
        if (!m_services.start()) {
            return "cannot start the fakes";
        }
        if (!m_qqBot.start(m_plan.qqGroups, fs::path(base().toStdString()) / "bot-received")) {
            return "cannot start the QQ bot of the QQ groups";
        }
        m_port = freePort();
        m_services.setPositions({m_plan.qqPosition, m_plan.weChatPosition, m_plan.mobilePosition});
        for (const auto& [title, id] : m_plan.mobileGroups) {
            m_services.addMobileGroup(id, title);
        }
        std::vector<std::string> pictureUrls;
        std::vector<ListFile::Row> pool;
        for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
            SampleDeal& deal = m_plan.deals[i];
            m_services.stock(deal, SamplePicture::draw(deal));
            pictureUrls.push_back(m_services.pictureUrl(deal));
            const WorldPlan::Source source =
                m_sources == Sources::PoolOnly ? WorldPlan::Source::Pool : WorldPlan::sourceOf(i);
            if (source == WorldPlan::Source::Cloud) {
                m_services.offerInCloud(deal);
            } else if (source == WorldPlan::Source::CollectionGroup) {
                m_services.postInCollectionGroup(deal);
            } else if (source == WorldPlan::Source::Pool) {
                pool.push_back({std::string(PoolEntry::kWaiting), pictureUrls.back(), deal.dealText(),
                                "沙盒示例", std::string(PoolEntry::kLinked)});
            }
        }
        ServiceConfig services = m_services.config();
        services.coolqPort = std::to_string(m_port);
        m_qqBot.configure(services, m_plan.qqBotGapMs);
        SandboxFolder::Contents contents{services, m_plan, m_services.sessionValue(), pictureUrls, {}, 0};
        SimPlatform sim;
        if (auto problem = SandboxFolder::write(m_paths, contents, sim.runtime, m_box)) {
            return problem;
        }
        if (!ListFile::write(m_paths.pool(), pool, PoolEntry::kColumns)) {
            return "cannot write the pool";
        }
        // The logins as the program kept them when the helpers handed them in on an earlier run.
        ActivityLog log(sim.runtime.clock());
        SealedLoginFile alliance(m_paths.allianceLogin(), m_box, log, "联盟账号");
        SealedLoginFile mobile(m_paths.mobileLogin(), m_box, log, "发单淘宝号");
        if (!alliance.write(LoginAnswer::read(m_services.loginPayload())) ||
            !mobile.write(LoginAnswer::read(m_services.mobileLoginPayload()))) {
            return "cannot seal the logins";
        }
        return std::nullopt;
    }

    // The monitored group's bot and bridge; its deals are posted at once and the bridge keeps
    // them until the program's server takes them.
    bool startMonitoredGroup()
    {
        m_group = std::make_unique<MonitoredGroup>([](const std::string&) {});
        if (!m_group->start(m_port, m_paths.config())) {
            return false;
        }
        for (std::size_t i = 0; i < m_plan.deals.size(); ++i) {
            if (MonitoredGroup::postedInGroup(i)) {
                m_group->post(m_plan.deals[i], m_services.pictureUrl(m_plan.deals[i]));
            }
        }
        return true;
    }

    void startChild(QProcess& process, const QString& root) const
    {
        process.setProcessEnvironment(m_env);
        process.start(XD_XUEDIAO, {"--service", "--root", root});
    }

    void start()
    {
        m_history.push_back("---- start");
        m_lines.clear();
        m_child = std::make_unique<QProcess>();
        startChild(*m_child, QString::fromStdString(m_paths.root().string()));
        ASSERT_TRUE(m_child->waitForStarted());
    }

    // Serves this process's Qt objects and reads the child's lines until done() holds; false when
    // the child ended or the limit passed first.
    bool waitUntil(const std::function<bool()>& done, int limitMs = kLimitMs)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            readLines();
            if (done()) {
                return true;
            }
            if (m_child->state() == QProcess::NotRunning || timer.elapsed() > limitMs) {
                return false;
            }
            m_child->waitForReadyRead(20);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
    }

    bool waitForLine(const std::string& text)
    {
        return waitUntil([&] { return indexOf(text) >= 0; });
    }

    // Serves the bridge for about ms without looking at anything: the random moment of a stop.
    void idle(int ms)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms && m_child->state() == QProcess::Running) {
            m_child->waitForReadyRead(std::min<int>(20, ms));
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        readLines();
    }

    void signal(int number) const { ::kill(static_cast<pid_t>(m_child->processId()), number); }

    // The exit code once the child ended by itself; -1 when it crashed or hung.
    int waitForEnd()
    {
        if (!waitUntil([&] { return m_child->state() == QProcess::NotRunning; }, 60000) ||
            m_child->exitStatus() != QProcess::NormalExit) {
            return -1;
        }
        readLines();
        return m_child->exitCode();
    }

    void stopChild()
    {
        if (m_child && m_child->state() != QProcess::NotRunning) {
            m_child->kill();
            m_child->waitForFinished();
        }
    }

    int indexOf(const std::string& text) const
    {
        for (std::size_t i = 0; i < m_lines.size(); ++i) {
            if (m_lines[i].find(text) != std::string::npos) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }

    const std::vector<std::string>& lines() const { return m_lines; }

    // Whether the last posting step before the stop may have been a send under way: a QQ group's
    // message, or a mobile-Taobao group's text after its picture.
    bool stoppedInATextCall() const
    {
        const int stop = indexOf("收到 SIGTERM");
        for (int i = stop - 1; i >= 0; --i) {
            const std::string& line = m_lines[static_cast<std::size_t>(i)];
            if (line.find("个手淘群") != std::string::npos || line.find("个QQ群发送") != std::string::npos ||
                line.find("【群间隔】") != std::string::npos) {
                return line.find("图片发送成功") != std::string::npos ||
                       line.find("正在进行第") != std::string::npos;
            }
        }
        return false;
    }
    std::string errors() { return m_child->readAllStandardError().toStdString(); }
    qint64 pid() const { return m_child->processId(); }
    QProcess::ProcessState state() const { return m_child->state(); }

    std::string shown() const
    {
        std::string text;
        const std::size_t from = m_history.size() > 200 ? m_history.size() - 200 : 0;
        for (std::size_t i = from; i < m_history.size(); ++i) {
            text += "\n  " + m_history[i];
        }
        return text;
    }

    // What the groups received so far: the QQ groups as the bot recorded it, the mobile-Taobao
    // groups as the gateway did.
    DeliveryCheck::Verdict verdict() const
    {
        std::vector<SimMessage> messages = m_qqBot.delivered();
        DeliveryCheck::addMobileMessages(messages, m_services.h5(), m_plan);
        return m_check.judge(messages);
    }

    // Everything the stop left behind loads whole: no torn file, no copy of a damaged one, no
    // temporary file; the pool file reads to its end, and the settings open with this user's key.
    void expectWholeFiles() const
    {
        for (const auto& entry : fs::recursive_directory_iterator(m_paths.config())) {
            const std::string name = entry.path().filename().string();
            EXPECT_FALSE(FileUtil::isTemporaryName(name)) << entry.path();
            EXPECT_FALSE(name.ends_with(".damaged")) << entry.path();
        }
        const auto bytes = FileUtil::readFile(m_paths.pool());
        ASSERT_TRUE(bytes.has_value());
        const ListFile::Table table = ListFile::decodeTable(*bytes, PoolEntry::kColumns);
        EXPECT_FALSE(table.damaged());
        SimPlatform sim;
        ActivityLog log(sim.runtime.clock());
        const auto t1 = sim.runtime.createTimer();
        const auto t2 = sim.runtime.createTimer();
        const auto t3 = sim.runtime.createTimer();
        SettingsStore store(m_paths.config(), m_box, log, SettingsTimers{*t1, *t2, *t3});
        store.load();
        EXPECT_EQ(store.snapshot()->超级列表框_手淘群.size(), m_plan.mobileGroups.size());
        EXPECT_EQ(store.snapshot()->编辑框_联盟密码, "sandbox-password") << "the sealed settings open";
        for (const LogRow& row : log.rows()) {
            EXPECT_THAT(row.text, ::testing::Not(HasSubstr("损坏"))) << row.text;
        }
    }

    // The status of each deal's row in the pool file, "" for a deal without a row (a start drops
    // the rows already sent).
    std::vector<std::string> poolStatuses() const
    {
        std::vector<std::string> statuses(m_plan.deals.size());
        const auto bytes = FileUtil::readFile(m_paths.pool());
        if (!bytes) {
            return statuses;
        }
        const ListFile::Table table = ListFile::decodeTable(*bytes, PoolEntry::kColumns);
        for (std::size_t row = 0; row < table.rows(); ++row) {
            const std::string text(table.cell(row, 2));
            for (std::size_t deal = 0; deal < m_plan.deals.size(); ++deal) {
                if (text.find(m_plan.deals[deal].item.id) != std::string::npos) {
                    EXPECT_EQ(statuses[deal], "") << "two rows of " << m_plan.deals[deal].item.title;
                    statuses[deal] = std::string(table.cell(row, 0));
                }
            }
        }
        return statuses;
    }

    bool poolHasWaiting() const
    {
        const std::vector<std::string> statuses = poolStatuses();
        return std::find(statuses.begin(), statuses.end(), PoolEntry::kWaiting) != statuses.end();
    }

private:
    static WorldPlan planOf(std::size_t deals)
    {
        const std::size_t catalogue = SampleDeal::catalogue().size();
        WorldPlan plan = WorldPlan::make(std::min(deals, catalogue));
        plan.qqThroughBot = true;
        for (std::size_t n = 0; plan.deals.size() < deals; ++n) {
            plan.deals.push_back(SampleDeal::supply(n)); // products invented beyond the catalogue
        }
        // WeChat needs the desktop client's windows, which a service has none of.
        plan.weChatGroups.clear();
        return plan;
    }

    void readLines()
    {
        while (m_child && m_child->canReadLine()) {
            std::string line = m_child->readLine().toStdString();
            if (!line.empty() && line.back() == '\n') {
                line.pop_back();
            }
            m_history.push_back(line);
            m_lines.push_back(std::move(line));
        }
    }

    QTemporaryDir m_dir;
    Sources m_sources;
    WorldPlan m_plan;
    DeliveryCheck m_check;
    SampleServices m_services;
    QqBotGroups m_qqBot;
    AppPaths m_paths{fs::path(m_dir.path().toStdString()) / "folder"};
    // The key the program uses for this user ($XDG_CONFIG_HOME/xuediao/secret.key).
    mutable SodiumSecretBox m_box{m_dir.path().toStdString() + "/config-home/xuediao/secret.key"};
    QProcessEnvironment m_env;
    std::uint16_t m_port = 0;
    std::unique_ptr<MonitoredGroup> m_group;
    std::unique_ptr<QProcess> m_child;
    std::vector<std::string> m_lines;
    std::vector<std::string> m_history; // every start's lines, for the reports
};

// Every line is stamped, the stamps never go back, the start comes first and the stop last.
void expectOrderedLog(const std::vector<std::string>& lines)
{
    ASSERT_FALSE(lines.empty());
    std::optional<std::tuple<int, int, int, int, int, int>> last;
    for (const std::string& line : lines) {
        const auto stamp = stampOf(line);
        ASSERT_TRUE(stamp.has_value()) << line;
        if (last) {
            EXPECT_LE(*last, *stamp) << line;
        }
        last = stamp;
    }
    EXPECT_THAT(lines.front(), HasSubstr("  欢迎使用！"));
    EXPECT_THAT(lines.back(), HasSubstr(kStopLine));
}

int envNumber(const char* name, int fallback)
{
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

// Deals from the pool file, the monitored QQ group (through the bot and the bridge), the cloud
// list and the collection group reach every QQ group (through the QQ bot) and every mobile-Taobao
// group with their affiliate links and pictures, sent with the logins kept from an earlier run; nothing asks
// for a display. Meanwhile a second service on the folder is refused, naming the running one, and a window on
// another folder runs beside it. SIGTERM ends it with 0 and whole files, its log in order.
TEST(ServiceWorldTest, DealsFromEverySourceReachTheGroupsWithTheKeptLogins)
{
    ServiceWorld world(SampleDeal::catalogue().size(), ServiceWorld::Sources::Every);
    ASSERT_GT(world.verdict().expected, 0u);
    ASSERT_EQ(world.prepare(), std::nullopt);
    ASSERT_TRUE(world.startMonitoredGroup());
    world.start();
    ASSERT_TRUE(world.waitForLine(kStarted)) << world.shown() << world.errors();

    // One copy a folder; another folder is another program, a window as much as a service.
    QProcess second;
    world.startChild(second, QString::fromStdString(world.paths().root().string()));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_THAT(second.readAllStandardError().toStdString(),
                HasSubstr("another copy already runs on the program folder " + world.paths().root().string() +
                          " (pid " + std::to_string(world.pid()) + ", started "));
    QProcess window;
    const QString other = world.base() + "/other";
    QProcessEnvironment windowEnv = QProcessEnvironment::systemEnvironment();
    windowEnv.insert("QT_QPA_PLATFORM", "offscreen");
    windowEnv.insert("XDG_CONFIG_HOME", world.base() + "/config-home");
    windowEnv.insert("XDG_RUNTIME_DIR", world.base() + "/run");
    window.setProcessEnvironment(windowEnv);
    window.start(XD_XUEDIAO, {"--root", other});
    ASSERT_TRUE(window.waitForStarted());

    ASSERT_TRUE(world.waitUntil([&] { return world.verdict().complete() || world.verdict().fault; }))
        << world.shown() << world.errors() << "\n"
        << world.verdict().arrived << " of " << world.verdict().expected;
    const DeliveryCheck::Verdict verdict = world.verdict();
    EXPECT_EQ(verdict.fault, std::nullopt);
    ASSERT_FALSE(world.plan().qqGroups.empty());
    EXPECT_EQ(verdict.arrived,
              world.plan().deals.size() * (world.plan().qqGroups.size() + world.plan().mobileGroups.size()));
    for (const char* line :
         {"已恢复上次登录的联盟账号：沙盒推广员", "已恢复上次登录的发单淘宝号：沙盒发单号"}) {
        EXPECT_GE(world.indexOf(line), 0) << line << world.shown();
    }
    EXPECT_EQ(world.indexOf("登录失效"), -1) << world.shown();

    // The window holds its own folder meanwhile (its lock is taken), and still runs.
    ASSERT_TRUE(world.waitUntil([&] {
        const int fd = ::open((other.toStdString() + "/蓝波科技雪貂M7.lock").c_str(), O_RDONLY | O_CLOEXEC);
        const bool held = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
        if (fd >= 0) {
            ::close(fd);
        }
        return held;
    })) << window.readAllStandardError().toStdString();
    EXPECT_EQ(window.state(), QProcess::Running);
    EXPECT_EQ(world.state(), QProcess::Running);
    window.kill();
    window.waitForFinished();

    world.signal(SIGTERM);
    EXPECT_EQ(world.waitForEnd(), 0) << world.shown() << world.errors();
    expectOrderedLog(world.lines());
    EXPECT_GE(world.indexOf("收到 SIGTERM"), 0);
    world.expectWholeFiles();
}

// SIGTERM at random moments while the service posts, start after start: every stop leaves whole
// files, and every deal that has not reached all its groups still waits in the pool; over the whole
// soak no group gets a deal twice, and in the end every deal has reached every group once. (A send
// under way when the stop comes is let finish, so its answer says whether the group got the deal.)
TEST(ServiceWorldTest, SigtermAtRandomMomentsLosesNothingAndPostsNothingTwice)
{
    const int runs = envNumber("XD_SOAK_RUNS", 20);
    const unsigned seed =
        static_cast<unsigned>(envNumber("XD_SOAK_SEED", static_cast<int>(std::random_device{}())));
    std::cout << "soak: " << runs << " stops, seed " << seed << " (XD_SOAK_SEED=" << seed << " repeats it)"
              << std::endl;
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> moment(0, 4000);

    ServiceWorld world(12, ServiceWorld::Sources::PoolOnly);
    ASSERT_EQ(world.prepare(), std::nullopt);
    int stops = 0;
    std::size_t cutInTextCall = 0;       // stops that came while a send was under way
    std::set<std::size_t> shortOfAGroup; // deals marked done that a group still lacks
    for (int run = 0; run < runs && world.poolHasWaiting(); ++run) {
        SCOPED_TRACE("stop " + std::to_string(run + 1) + ", seed " + std::to_string(seed));
        world.start();
        ASSERT_TRUE(world.waitForLine(kTakesEntry)) << world.shown() << world.errors();
        world.idle(moment(random));
        world.signal(SIGTERM);
        ASSERT_EQ(world.waitForEnd(), 0) << world.shown() << world.errors();
        ++stops;
        EXPECT_EQ(world.indexOf("登录失效"), -1) << world.shown();
        world.expectWholeFiles();
        const DeliveryCheck::Verdict verdict = world.verdict();
        ASSERT_EQ(verdict.fault, std::nullopt);
        // A deal that has not reached every group still waits, to go to the others only.
        cutInTextCall += world.stoppedInATextCall() ? 1 : 0;
        const std::vector<std::string> statuses = world.poolStatuses();
        for (const std::size_t deal : verdict.incomplete) {
            if (statuses[deal] != PoolEntry::kWaiting) {
                shortOfAGroup.insert(deal);
            }
        }
        EXPECT_TRUE(shortOfAGroup.empty()) << world.shown();
        if (::testing::Test::HasFailure()) {
            return;
        }
    }

    // The last start posts what is left.
    if (world.poolHasWaiting()) {
        world.start();
        ASSERT_TRUE(world.waitForLine(kStarted)) << world.shown() << world.errors();
        ASSERT_TRUE(world.waitUntil([&] { return !world.poolHasWaiting(); }))
            << world.shown() << world.errors();
        world.signal(SIGTERM);
        ASSERT_EQ(world.waitForEnd(), 0) << world.shown() << world.errors();
        world.expectWholeFiles();
    }
    const DeliveryCheck::Verdict verdict = world.verdict();
    ASSERT_EQ(verdict.fault, std::nullopt);
    std::cout << "soak: " << stops << " stops; " << verdict.arrived << " of " << verdict.expected
              << " deliveries; " << cutInTextCall << " stops during a text call or picture delay"
              << std::endl;
    EXPECT_EQ(verdict.arrived, verdict.expected) << world.shown();
    EXPECT_GE(stops, std::min(runs, 2));
}

} // namespace
