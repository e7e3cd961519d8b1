// The bridge in the middle: a fake OneBot bot posts group messages to it, and the program's real
// monitoring server on loopback TCP turns what it forwards into send-pool entries.
#include "sources/CoreApp.h"
#include "sources/SourcesWorld.h"

#include "fakes/FakeOneBot.h"
#include "helpers/qqbridge/QqBridge.h"
#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"
#include "settings/FileUtil.h"

#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>

#include <gmock/gmock.h>

namespace fs = std::filesystem;

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using Bot = FakeOneBot;

constexpr const char* kGroup = "123456";
constexpr const char* kOtherGroup = "654321";
constexpr const char* kMember = "10001";
constexpr const char* kToken = "token-1";
constexpr const char* kSecret = "secret-1";
constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

// The program's TCP server, which can lose a connection just as a record arrives on it: the
// record's bytes never reach the monitoring server, as when the program goes down at that moment.
class CuttingTcpServer : public TcpServer {
public:
    bool listen(std::uint16_t port, Events events) override
    {
        m_events = std::move(events);
        Events mine = m_events;
        mine.received = [this](ConnectionId id, std::string_view bytes) {
            if (cutAtRecord && bytes.starts_with("R ")) {
                cutAtRecord = false;
                m_inner.close(id);
                m_events.disconnected(id);
                return;
            }
            m_events.received(id, bytes);
        };
        return m_inner.listen(port, std::move(mine));
    }
    std::uint16_t port() const override { return m_inner.port(); }
    bool send(ConnectionId id, std::string_view bytes) override { return m_inner.send(id, bytes); }
    void close(ConnectionId id) override { m_inner.close(id); }

    bool cutAtRecord = false;

private:
    QtTcpServer m_inner;
    Events m_events;
};

struct BridgeWorld : ::testing::Test, ProgramSide {
    QtRuntime runtime;
    std::unique_ptr<CuttingTcpServer> tcp;
    std::unique_ptr<CoolqBridgeServer> server;
    std::vector<GroupChoice::Item> shown;
    FakeOneBot bot{kToken, kSecret};
    std::vector<std::string> bridgeLog;
    std::unique_ptr<QqBridge> bridge;

    void SetUp() override
    {
        // The monitored group as the program keeps it and as it wrote it for the bridge.
        edit([](Settings& s) { s.编辑框_监控的群 = "（123456）好物群\r\n"; });
        ASSERT_TRUE(FileUtil::writeFileAtomic(root.path() / "config" / "qun.qz",
                                              TextUtil::utf8ToGbk("（123456）好物群\r\n")));
        startProgram(0);
        bot.setGroups({{kGroup, "好物群"}, {kOtherGroup, "线报群"}});
        ASSERT_TRUE(bot.start());
        startBridge(kToken, kSecret);
    }

    void startProgram(std::uint16_t port)
    {
        tcp = std::make_unique<CuttingTcpServer>();
        server =
            std::make_unique<CoolqBridgeServer>(serverDeps(*tcp, [this] { return runtime.createTimer(); }));
        server->setView({[this](const auto& items) { shown = items; }, {}});
        ASSERT_TRUE(server->start(port));
    }

    void stopProgram()
    {
        server.reset();
        tcp.reset();
    }

    void startBridge(std::string token, std::string secret)
    {
        BridgeConfig config;
        config.apiUrl = bot.apiUrl();
        config.accessToken = std::move(token);
        config.eventPort = 0;
        config.secret = std::move(secret);
        config.serverPort = server->port();
        config.configDir = root.path() / "config";
        bridge = std::make_unique<QqBridge>(config,
                                            [this](const std::string& line) { bridgeLog.push_back(line); });
        ASSERT_TRUE(bridge->start());
        bot.setEventUrl("http://127.0.0.1:" + std::to_string(bridge->eventPort()) + "/");
        ASSERT_TRUE(pumpUntil([this] { return bridge->programConnected(); }));
    }

    // Posts and waits until the bridge has answered every event so far.
    void post(const std::string& group, const std::string& sender, std::vector<Bot::Segment> message,
              Bot::Format format = Bot::Format::Array)
    {
        const std::size_t before = bot.answered();
        bot.postGroupMessage(group, sender, std::move(message), format);
        ASSERT_TRUE(pumpUntil([&] { return bot.answered() > before; }));
    }
    bool poolHolds(std::size_t rows)
    {
        return pumpUntil([&] { return pool.size() >= rows; }) && pool.size() == rows;
    }
    bool logSays(const std::string& text)
    {
        return pumpUntil([&] {
            return std::any_of(bridgeLog.begin(), bridgeLog.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }
};

TEST_F(BridgeWorld, MonitoredGroupsReachThePoolWithTheirPictures)
{
    EXPECT_EQ(coolqLabel(), "酷Q状态：已连接");
    post(kOtherGroup, kMember, {Bot::text("别的群 " + std::string(kLink))});
    post(kGroup, kMember,
         {Bot::text("好物[包邮] & 立减\r\n"), Bot::image("https://gchat.qpic.cn/x?a=1&b=2"), Bot::face(14),
          Bot::at("20002"), Bot::text(kLink)});
    post(kGroup, kMember, {Bot::text("字符串格式[x] "), Bot::image("https://p/2.jpg"), Bot::text(kLink)},
         Bot::Format::String);
    ASSERT_TRUE(poolHolds(2));
    const std::vector<PoolEntry> rows = pool.rows();
    EXPECT_EQ(rows[0].images, "https://gchat.qpic.cn/x?a=1&b=2");
    EXPECT_EQ(rows[0].text, "好物[包邮] & 立减\r\n" + std::string(kLink));
    EXPECT_EQ(rows[0].source, "Q群：123456，发单号：10001");
    EXPECT_EQ(rows[1].images, "https://p/2.jpg");
    EXPECT_EQ(rows[1].text, "字符串格式[x] " + std::string(kLink));
    EXPECT_EQ(bot.answers(), (std::vector<int>{204, 204, 204}));
    EXPECT_EQ(bridge->forwarded(), 2U);
}

TEST_F(BridgeWorld, SendersAreFilteredOnceTheProgramAppliesItsSettings)
{
    edit([](Settings& s) {
        s.编辑框_监控的群 = "（123456）好物群\r\n";
        s.编辑框_监控的QQ = "20002\r\n";
    });
    server->applySettings();
    ASSERT_TRUE(logSays("只转发 1 个发单QQ的消息"));
    post(kGroup, kMember, {Bot::text("不是指定的人 " + std::string(kLink))});
    post(kGroup, "20002", {Bot::text("指定的人 " + std::string(kLink))});
    ASSERT_TRUE(poolHolds(1));
    EXPECT_EQ(pool.rows()[0].text, "指定的人 " + std::string(kLink));
}

TEST_F(BridgeWorld, UnsignedEventsAreRefused)
{
    bridge.reset();
    startBridge(kToken, "another-secret");
    post(kGroup, kMember, {Bot::text(kLink)});
    EXPECT_EQ(bot.answers(), std::vector<int>{403});
    EXPECT_TRUE(logSays("签名不对"));
    EXPECT_EQ(pool.size(), 0U);
}

TEST_F(BridgeWorld, TheGroupListComesFromTheBot)
{
    server->chooseGroups();
    ASSERT_TRUE(pumpUntil([this] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].text, "（123456）好物群");
    EXPECT_TRUE(shown[0].ticked);
    EXPECT_EQ(shown[1].text, "（654321）线报群");
    EXPECT_FALSE(shown[1].ticked);
    EXPECT_EQ(bot.api().count("/get_group_list"), 1U);
}

TEST_F(BridgeWorld, AWrongTokenGivesAnEmptyListAndALogLine)
{
    bridge.reset();
    ASSERT_TRUE(pumpUntil([this] { return !server->connected(); }));
    startBridge("wrong-token", kSecret);
    server->chooseGroups();
    ASSERT_TRUE(pumpUntil([this] { return !dialog.questions.empty(); }));
    EXPECT_THAT(dialog.questions, ElementsAre(HasSubstr("获取0个QQ群！")));
    EXPECT_TRUE(logSays("获取群列表失败：access_token 不对（HTTP 403）"));
}

TEST_F(BridgeWorld, TheBridgeComesBackToARestartedProgram)
{
    const std::uint16_t port = server->port();
    stopProgram();
    ASSERT_TRUE(pumpUntil([this] { return !bridge->programConnected(); }));
    EXPECT_TRUE(logSays("正在等待雪貂的监控服务器"));
    // A deal posted while the program is away waits in the bridge.
    post(kGroup, kMember, {Bot::text("程序不在时 " + std::string(kLink))});
    startProgram(port);
    ASSERT_TRUE(pumpUntil([this] { return server->connected(); }));
    post(kGroup, kMember, {Bot::text("程序回来后 " + std::string(kLink))});
    ASSERT_TRUE(poolHolds(2));
    EXPECT_THAT(poolTexts(),
                ElementsAre("程序不在时 " + std::string(kLink), "程序回来后 " + std::string(kLink)));
}

TEST_F(BridgeWorld, ARecordTheProgramDidNotTakeIsSentAgain)
{
    tcp->cutAtRecord = true;
    post(kGroup, kMember, {Bot::text("第一次没送到 " + std::string(kLink))});
    ASSERT_TRUE(logSays("与雪貂的监控服务器断开了连接，1 条消息等重新连接后再发"));
    EXPECT_EQ(pool.size(), 0U);
    ASSERT_TRUE(pumpUntil([this] { return bridge->programConnected(); }));
    post(kGroup, kMember, {Bot::text("重新连接后 " + std::string(kLink))});
    ASSERT_TRUE(poolHolds(2));
    EXPECT_THAT(poolTexts(),
                ElementsAre("第一次没送到 " + std::string(kLink), "重新连接后 " + std::string(kLink)));
    EXPECT_TRUE(pumpUntil([this] { return bridge->waitingRecords() == 0; }));
}

TEST_F(BridgeWorld, AProgramWithAnotherKeyIsNotServed)
{
    ASSERT_TRUE(FileUtil::writeSecretFileAtomic(root.path() / "config" / "qqbridge.key",
                                                std::string(64, 'e') + "\n"));
    bridge.reset();
    BridgeConfig config;
    config.apiUrl = bot.apiUrl();
    config.accessToken = kToken;
    config.eventPort = 0;
    config.secret = kSecret;
    config.serverPort = server->port();
    config.configDir = root.path() / "config";
    bridge =
        std::make_unique<QqBridge>(config, [this](const std::string& line) { bridgeLog.push_back(line); });
    ASSERT_TRUE(bridge->start());
    ASSERT_TRUE(pumpUntil([this] {
        const std::vector<std::string> lines = logTexts();
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.find("没有通过验证") != std::string::npos; });
    }));
    EXPECT_FALSE(server->connected());
    EXPECT_FALSE(bridge->programConnected());
}

// Another process on the program's port that does not know the key gets no group message.
TEST_F(BridgeWorld, AnImpostorOnTheProgramsPortGetsNothing)
{
    const std::uint16_t port = server->port();
    stopProgram();
    ASSERT_TRUE(pumpUntil([this] { return !bridge->programConnected(); }));
    QTcpServer impostor;
    ASSERT_TRUE(impostor.listen(QHostAddress::LocalHost, port));
    std::unique_ptr<QTcpSocket> peer;
    CoolqStream stream;
    std::vector<CoolqStream::Frame> received;
    const auto read = [&] { stream.feed(peer->readAll().toStdString(), received); };
    ASSERT_TRUE(pumpUntil([&] {
        if (!peer && impostor.hasPendingConnections()) {
            peer.reset(impostor.nextPendingConnection());
            const std::string hello = CoolqStream::encode(CoolqStream::Type::Hello, 0, std::string(64, 'a'));
            peer->write(hello.data(), static_cast<qint64>(hello.size()));
        }
        if (peer) {
            read();
        }
        return !received.empty();
    }));
    ASSERT_EQ(received[0].type, CoolqStream::Type::Auth);
    // A welcome it cannot sign: the bridge leaves and keeps the record for the program.
    const std::string welcome =
        CoolqStream::encode(CoolqStream::Type::Welcome, 0, std::string(64, 'b') + " 0");
    peer->write(welcome.data(), static_cast<qint64>(welcome.size()));
    ASSERT_TRUE(logSays("不知道雪貂的连接密钥"));
    post(kGroup, kMember, {Bot::text("不给冒充的 " + std::string(kLink))});
    read();
    EXPECT_EQ(received.size(), 1U);
    EXPECT_EQ(bridge->waitingRecords(), 1U);
    peer.reset();
    impostor.close();

    startProgram(port);
    ASSERT_TRUE(poolHolds(1));
    EXPECT_EQ(pool.rows()[0].text, "不给冒充的 " + std::string(kLink));
}

TEST_F(BridgeWorld, TheBridgeServesARestartedBot)
{
    bot.stopApi();
    server->chooseGroups();
    ASSERT_TRUE(pumpUntil([this] { return !dialog.questions.empty(); }));
    EXPECT_TRUE(logSays("获取群列表失败"));

    ASSERT_TRUE(bot.restartApi());
    server->chooseGroups();
    ASSERT_TRUE(pumpUntil([this] { return shown.size() == 2; }));
    post(kGroup, kMember, {Bot::text("机器人重启后 " + std::string(kLink))});
    ASSERT_TRUE(poolHolds(1));
}

} // namespace

namespace {

// The program as the bot buttons start it, from a package folder.
struct BridgeProgramTest : ::testing::Test, ProgramSide {
    QtRuntime runtime;
    QtTcpServer tcp;
    CoolqBridgeServer server{serverDeps(tcp, [this] { return runtime.createTimer(); })};
    fs::path package = root.path() / "CQair";

    fs::path writeConfig(const std::string& onebot)
    {
        const fs::path file = package / "qqbridge.ini";
        EXPECT_TRUE(FileUtil::writeFileAtomic(file, "[onebot]\napi_url = http://127.0.0.1:9\n" + onebot +
                                                        "\n[xuediao]\nconfig_dir = ../config\n"
                                                        "log_file = data/qqbridge.log\n"));
        return file;
    }
    std::string log() const
    {
        return FileUtil::readFile(root.path() / "CQair/data/qqbridge.log").value_or("");
    }
};

TEST_F(BridgeProgramTest, StartsFromItsPackageAndGreetsTheServer)
{
    ASSERT_TRUE(server.start(0));
    QProcess bridge;
    bridge.start(XD_QQBRIDGE, {"--config", QString::fromStdString(writeConfig("event_port = 0").string()),
                               "--server-port", QString::number(server.port())});
    ASSERT_TRUE(pumpUntil(
        [&] { return server.connected() && log().find("已连接到雪貂的监控服务器") != std::string::npos; }));
    bridge.kill();
    bridge.waitForFinished();
    EXPECT_THAT(log(), HasSubstr("已连接到雪貂的监控服务器"));
}

TEST_F(BridgeProgramTest, AConfigurationItRefusesIsExplainedInItsLog)
{
    QProcess bridge;
    bridge.start(XD_QQBRIDGE,
                 {"--config", QString::fromStdString(writeConfig("event_host = 0.0.0.0").string())});
    ASSERT_TRUE(bridge.waitForFinished(20000));
    EXPECT_EQ(bridge.exitCode(), 1);
    EXPECT_THAT(log(), HasSubstr("必须设置 secret"));
}

} // namespace
