// The bridge in the middle: a fake OneBot bot posts group messages to it, and the program's real
// monitoring server on loopback TCP turns what it forwards into send-pool entries.
#include "sources/CoreApp.h"
#include "sources/SourcesWorld.h"

#include "fakes/FakeOneBot.h"
#include "helpers/qqbridge/EventListener.h"
#include "helpers/qqbridge/EventSignature.h"
#include "helpers/qqbridge/QqBridge.h"
#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"
#include "settings/FileUtil.h"

#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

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

TEST_F(BridgeWorld, WhatMembersTypeReachesThePoolAsTyped)
{
    // Escapes, a code and picture markup typed by a member; cards and stickers with links inside.
    const std::string typed = "&#91;好物&#93; R&amp;D [CQ:看看] {imghttp://127.0.0.1:9/x.jpgimg} ";
    const std::vector<Bot::Segment> message = {
        Bot::text(typed),
        Bot::image("https://p/1.jpg"),
        {"json", {{"data", R"({"meta":{"detail":{"qqdocurl":"https://m.tb.cn/card"}}})"}}},
        {"mface", {{"summary", "[嗯嗯]"}, {"url", "https://gxh.vip.qq.com/sticker"}}},
        {"at", {{"qq", "20002"}, {"name", "a]b https://m.tb.cn/at"}}},
        Bot::text(kLink)};
    post(kGroup, kMember, message);
    post(kGroup, kMember, message, Bot::Format::String);
    ASSERT_TRUE(poolHolds(2));
    const std::string expected =
        "&#91;好物&#93; R&amp;D [CQ:看看] ｛imghttp://127.0.0.1:9/x.jpgimg} " + std::string(kLink);
    for (const PoolEntry& row : pool.rows()) {
        EXPECT_EQ(row.text, expected);
        EXPECT_EQ(row.images, "https://p/1.jpg");
    }
}

TEST_F(BridgeWorld, AnEventPostedAgainIsQueuedOnce)
{
    post(kGroup, kMember, {Bot::text("一次 " + std::string(kLink))});
    const std::size_t before = bot.answered();
    bot.postAgain();
    ASSERT_TRUE(pumpUntil([&] { return bot.answered() > before; }));
    post(kGroup, kMember, {Bot::text("一次 " + std::string(kLink))});
    ASSERT_TRUE(poolHolds(2));
    EXPECT_EQ(bot.answers(), (std::vector<int>{204, 204, 204}));
    EXPECT_TRUE(logSays("重复的上报已忽略"));
}

// Posting the way bots post, with real HTTP clients: Node's http.request (a body written
// without a length goes in chunks), and curl.
TEST_F(BridgeWorld, EventsFromRealHttpClientsArrive)
{
    const QString node = QStandardPaths::findExecutable("node");
    const QString curl = QStandardPaths::findExecutable("curl");
    if (node.isEmpty()) {
        GTEST_SKIP() << "node is not installed";
    }
    const fs::path script = root.path() / "post.js";
    ASSERT_TRUE(FileUtil::writeFileAtomic(script, R"(
const http = require('http');
const crypto = require('crypto');
const fs = require('fs');
const [url, secret, file, mode] = process.argv.slice(2);
const body = fs.readFileSync(file);
const headers = {'Content-Type': 'application/json', 'X-Self-ID': '2854196310'};
headers['X-Signature'] = 'sha1=' + crypto.createHmac('sha1', secret).update(body).digest('hex');
if (mode === 'length') headers['Content-Length'] = body.length;
const req = http.request(url, {method: 'POST', headers}, (res) => {
  res.resume();
  res.on('end', () => process.stdout.write(String(res.statusCode)));
});
req.on('error', (e) => { console.error(e.message); process.exit(1); });
req.write(body);
req.end();
)"));
    const QString url = QString("http://127.0.0.1:%1/").arg(bridge->eventPort());
    struct Client {
        const char* name;
        QString program;
        std::function<QStringList(const QString& file, const std::string& body)> arguments;
    };
    const auto curlArguments = [&url](bool chunked) {
        return [&url, chunked](const QString& file, const std::string& body) {
            QStringList args = {"-sS",
                                "-o",
                                "/dev/null",
                                "-w",
                                "%{http_code}",
                                "-H",
                                "Content-Type: application/json",
                                "-H",
                                QString::fromStdString("X-Signature: " + EventSignature::sign(kSecret, body)),
                                "--data-binary",
                                "@" + file,
                                url};
            if (chunked) {
                args << "-H"
                     << "Transfer-Encoding: chunked";
            }
            return args;
        };
    };
    std::vector<Client> clients = {
        {"node, written without a length", node,
         [&](const QString& file, const std::string&) {
             return QStringList{QString::fromStdString(script.string()), url, kSecret, file, "chunked"};
         }},
        {"node, with a Content-Length", node,
         [&](const QString& file, const std::string&) {
             return QStringList{QString::fromStdString(script.string()), url, kSecret, file, "length"};
         }},
    };
    if (!curl.isEmpty()) {
        clients.push_back({"curl, chunked", curl, curlArguments(true)});
        clients.push_back({"curl, with a Content-Length", curl, curlArguments(false)});
    }
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(clients[i].name);
        texts.push_back(std::string(clients[i].name) + " " + kLink);
        const std::string body = R"({"time":1714528800,"self_id":2854196310,"post_type":"message",)"
                                 R"("message_type":"group","sub_type":"normal","message_id":)" +
                                 std::to_string(100 + i) +
                                 R"(,"group_id":123456,"user_id":10001,)"
                                 R"("message":[{"type":"text","data":{"text":")" +
                                 texts.back() + R"("}}],"font":0})";
        const fs::path file = root.path() / ("event" + std::to_string(i) + ".json");
        ASSERT_TRUE(FileUtil::writeFileAtomic(file, body));
        QProcess client;
        client.start(clients[i].program, clients[i].arguments(QString::fromStdString(file.string()), body));
        ASSERT_TRUE(pumpUntil([&] { return client.state() == QProcess::NotRunning; }));
        EXPECT_EQ(client.exitCode(), 0) << client.readAllStandardError().toStdString();
        EXPECT_EQ(client.readAllStandardOutput().toStdString(), "204");
        ASSERT_TRUE(poolHolds(i + 1));
    }
    EXPECT_EQ(poolTexts(), texts);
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

// Started by the program, the bridge asks the bot at the address and with the token the program
// hands it, not those of its own file.
TEST_F(BridgeProgramTest, TakesTheBotsAddressAndTokenFromTheProgram)
{
    Bot bot("handed-token");
    ASSERT_TRUE(bot.start());
    struct Case {
        const char* name;
        std::string handOver;
        std::string logged;
    };
    const Case cases[] = {
        {"address and token", "api_url=" + bot.apiUrl() + "/\naccess_token=handed-token\n",
         "QQ机器人在线：" + std::string(Bot::kNickname)},
        {"no usable address", "api_url=ftp://127.0.0.1\naccess_token=handed-token\n",
         "软件交给桥接程序的QQ机器人接口地址无法使用：ftp://127.0.0.1"},
        {"nothing", "", "软件交给桥接程序的QQ机器人接口地址无法使用：（没有）"},
    };
    for (const Case& c : cases) {
        fs::remove(root.path() / "CQair/data/qqbridge.log");
        QProcess bridge;
        bridge.start(XD_QQBRIDGE, {"--config", QString::fromStdString(writeConfig("event_port = 0").string()),
                                   "--api-from-stdin"});
        ASSERT_TRUE(bridge.waitForStarted()) << c.name;
        bridge.write(QByteArray::fromStdString(c.handOver));
        bridge.closeWriteChannel();
        EXPECT_TRUE(pumpUntil([&] { return log().find(c.logged) != std::string::npos; })) << c.name << log();
        EXPECT_THAT(log(), Not(HasSubstr("handed-token"))) << c.name;
        bridge.kill();
        bridge.waitForFinished();
    }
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

namespace {

// The event port against clients that connect and never finish.
struct EventPortTest : ::testing::Test {
    std::vector<std::string> log;
    std::unique_ptr<EventListener> listener;

    void listen(EventListener::Limits limits)
    {
        listener = std::make_unique<EventListener>(
            "127.0.0.1", 0, [](const HttpRequestReader::Request&, const std::string&) { return 204; },
            [this](const std::string& line) { log.push_back(line); }, limits);
        ASSERT_TRUE(listener->start());
    }
    std::unique_ptr<QTcpSocket> connectClient()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QHostAddress::LocalHost, listener->port());
        return socket;
    }
    bool logSays(const std::string& text)
    {
        return pumpUntil([&] {
            return std::any_of(log.begin(), log.end(),
                               [&](const std::string& line) { return line.find(text) != std::string::npos; });
        });
    }
    static bool answered(QTcpSocket& socket, const std::string& status)
    {
        std::string got;
        return pumpUntil([&] {
            got += socket.readAll().toStdString();
            return got.starts_with("HTTP/1.1 " + status);
        });
    }
};

TEST_F(EventPortTest, ConnectionsAreCapped)
{
    listen({2, 60000, 60000});
    auto first = connectClient();
    auto second = connectClient();
    ASSERT_TRUE(pumpUntil([&] { return listener->connections() == 2; }));
    auto third = connectClient();
    ASSERT_TRUE(pumpUntil([&] { return third->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(logSays("上报连接已达上限（2 个）"));

    first->abort();
    ASSERT_TRUE(pumpUntil([&] { return listener->connections() == 1; }));
    auto fourth = connectClient();
    fourth->write("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(answered(*fourth, "204"));
}

TEST_F(EventPortTest, AMalformedChunkIsAnsweredAndLogged)
{
    listen({});
    auto client = connectClient();
    client->write("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\nzz\r\n");
    EXPECT_TRUE(answered(*client, "400"));
    EXPECT_TRUE(logSays("分块长度行不对"));
}

TEST_F(EventPortTest, ARequestTricklingInIsCutOffAtItsDeadline)
{
    listen({64, 60000, 300});
    auto slow = connectClient();
    slow->write("POST / HTTP/1.1\r\nX-Slow: ");
    // A byte now and then, each well within any idle time.
    QTimer drip;
    QObject::connect(&drip, &QTimer::timeout, [&] {
        if (slow->state() == QAbstractSocket::ConnectedState) {
            slow->write("x");
        }
    });
    drip.start(50);
    ASSERT_TRUE(pumpUntil([&] { return slow->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_TRUE(logSays("没有传完，已断开"));
    EXPECT_EQ(listener->connections(), 0U);

    auto bot = connectClient();
    bot->write("POST / HTTP/1.1\r\nContent-Length: 2\r\n\r\n{}");
    EXPECT_TRUE(answered(*bot, "204"));
}

} // namespace
