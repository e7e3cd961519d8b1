// The monitoring server with the TCP side and the connections' deadlines in the test's hands, over
// a real send pool and real settings files; the test plays the bridge frame by frame.
#include "SourcesWorld.h"

#include "settings/FileUtil.h"

#include <gmock/gmock.h>

#include <sys/stat.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

struct CoolqServerTest : SourcesWorld {
    CoolqServerTest() { monitor("（123456）好物群\r\n1\r\n"); }
};

TEST_F(CoolqServerTest, ARecordOfAProvenBridgeBecomesAPoolEntryAndIsAcknowledged)
{
    ASSERT_TRUE(server.start(0));
    const auto id = bridge();
    sendRecord(id, 1, record("123456", "888888", "{img http://p/1.jpg img}好物 " + std::string(kLink)));
    ASSERT_EQ(pool.size(), 1U);
    const PoolEntry entry = pool.rows()[0];
    EXPECT_EQ(entry.status, "未发");
    EXPECT_EQ(entry.images, "http://p/1.jpg");
    EXPECT_EQ(entry.text, "好物 " + std::string(kLink));
    EXPECT_EQ(entry.source, "Q群：123456，发单号：888888");
    EXPECT_EQ(entry.kind, "有链文案");
    EXPECT_EQ(statusLine.label(StatusLine::Label::Pool).text, "发送池：1 条");
    EXPECT_EQ(logTexts().back(), "收到一条来自监控Q群：123456，由QQ号：888888 发送的数据！");
    EXPECT_THAT(acks(id), ElementsAre(1U));
}

TEST_F(CoolqServerTest, ARecordSentAgainAfterALostConnectionIsTakenOnce)
{
    server.start(0);
    const std::string session = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const auto first = bridge(session);
    sendRecord(first, 1, record("1", "2", "甲 " + std::string(kLink)));
    tcp.disconnect(first); // before the acknowledgement reached the bridge

    const auto again = bridge(session);
    // The welcome says what was taken; a bridge that sends it anyway is acknowledged all the same.
    EXPECT_THAT(frames(again, Type::Welcome)[0].payload, testing::EndsWith(" 1"));
    sendRecord(again, 1, record("1", "2", "甲 " + std::string(kLink)));
    sendRecord(again, 2, record("1", "2", "乙 " + std::string(kLink)));
    EXPECT_THAT(acks(again), ElementsAre(1U, 2U));
    EXPECT_THAT(poolTexts(), ElementsAre("甲 " + std::string(kLink), "乙 " + std::string(kLink)));

    // Another bridge counts its own records.
    const auto other = bridge("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    EXPECT_THAT(frames(other, Type::Welcome)[0].payload, testing::EndsWith(" 0"));
    sendRecord(other, 1, record("1", "2", "丙 " + std::string(kLink)));
    EXPECT_EQ(pool.size(), 3U);
}

TEST_F(CoolqServerTest, PriorityRecordsGoToTheBoundarySoTheLaterIsPostedFirst)
{
    edit([](Settings& s) { s.选择框_优先发送命令 = true; });
    pool.append("", "已在池中", "人工转换", "有链文案");
    pool.takeNext();
    pool.append("", "等待中", "人工转换", "有链文案");
    server.start(0);
    const auto id = bridge();
    tcp.writeBytes(id, CoolqStream::encode(
                           Type::Record, 1,
                           TextUtil::utf8ToGbk(record("1", "2", "优先发送 先到 " + std::string(kLink)))) +
                           CoolqStream::encode(
                               Type::Record, 2,
                               TextUtil::utf8ToGbk(record("1", "2", "优先发送 后到 " + std::string(kLink)))));
    EXPECT_THAT(poolTexts(), ElementsAre("已在池中", "优先发送 后到 " + std::string(kLink),
                                         "优先发送 先到 " + std::string(kLink), "等待中"));
}

// What the bridge applies, the server applies too: a record of another group or sender is dropped.
TEST_F(CoolqServerTest, OnlyTheMonitoredGroupsAndSendersAreTaken)
{
    monitor("（123456）好物群\r\n", "888888\r\n");
    server.start(0);
    const auto id = bridge();
    sendRecord(id, 1, record("654321", "888888", "别的群 " + std::string(kLink)));
    sendRecord(id, 2, record("123456", "777777", "别的人 " + std::string(kLink)));
    sendRecord(id, 3, record("123456", "888888", "对的 " + std::string(kLink)));
    EXPECT_THAT(poolTexts(), ElementsAre("对的 " + std::string(kLink)));
    EXPECT_THAT(acks(id), ElementsAre(1U, 2U, 3U));
    EXPECT_THAT(logTexts(),
                testing::Contains("监控服务器丢弃了一条不在监控范围内的消息（群 654321，QQ 888888）"));

    // Applying the page's lists changes what the server takes, as it does for the bridge.
    edit([](Settings& s) {
        s.编辑框_监控的群 = "654321\r\n";
        s.编辑框_监控的QQ.clear();
    });
    server.applySettings();
    sendRecord(id, 4, record("654321", "1", "换了群 " + std::string(kLink)));
    EXPECT_EQ(poolTexts().back(), "换了群 " + std::string(kLink));
}

TEST_F(CoolqServerTest, UnprovenConnectionsAreServedNothing)
{
    server.start(0);
    EXPECT_EQ(coolqLabel(), "酷Q状态：未连接");
    const auto proven = bridge();
    EXPECT_EQ(coolqLabel(), "酷Q状态：已连接");
    EXPECT_EQ(statusLine.label(StatusLine::Label::CoolQ).colour, StatusLine::kConnectedColour);

    struct Case {
        const char* name;
        std::function<void(TcpServer::ConnectionId)> act;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"the old greeting", [&](auto id) { tcp.write(id, "已经成功连接到服务器！"); },
         "监控服务器收到无法识别的数据，已断开连接（来自 127.0.0.1:50002）！"},
        {"a record before the proof",
         [&](auto id) { sendRecord(id, 1, record("1", "2", "伪造 " + std::string(kLink))); },
         "监控服务器拒绝了一个没有验证就发来数据的连接（来自 127.0.0.1:50003）！"},
        {"a proof with another key", [&](auto id) { proveWith(id, std::string(64, 'e')); },
         "监控服务器拒绝了一个没有通过验证的连接（密钥 config/qqbridge.key 不符）（来自 127.0.0.1:50004）！"},
        {"a web page's POST",
         [&](auto id) {
             tcp.write(id, "POST / HTTP/1.1\r\nHost: 127.0.0.1:52588\r\nContent-Type: text/plain\r\n\r\n" +
                               record("1", "2", "网页 " + std::string(kLink)));
         },
         "监控服务器拒绝了一个网页请求，只接受QQ机器人桥接程序的连接（来自 127.0.0.1:50005）！"},
    };
    for (const Case& c : cases) {
        const auto id = tcp.connect();
        c.act(id);
        EXPECT_THAT(tcp.closed, testing::Contains(id)) << c.name;
        EXPECT_EQ(logTexts().back(), c.line) << c.name;
        EXPECT_THAT(frames(id, Type::Welcome), IsEmpty()) << c.name;
    }
    EXPECT_EQ(pool.size(), 0U);

    // Commands go to the proven bridge only, and the stranger's leaving changes nothing.
    const auto stranger = tcp.connect();
    server.chooseGroups();
    tcp.disconnect(stranger);
    EXPECT_THAT(commands(proven), ElementsAre("获取群"));
    EXPECT_THAT(commands(stranger), IsEmpty());
    EXPECT_TRUE(server.connected());
}

TEST_F(CoolqServerTest, CommandsGoToTheBridgeProvenLast)
{
    server.start(0);
    const auto first = bridge();
    const auto second = bridge("bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb");
    server.chooseGroups();
    EXPECT_THAT(commands(second), ElementsAre("获取群"));
    EXPECT_THAT(commands(first), IsEmpty());
    tcp.disconnect(second);
    EXPECT_EQ(coolqLabel(), "酷Q状态：已连接");
    server.applySettings();
    EXPECT_THAT(commands(first), ElementsAre("修改配置"));

    tcp.disconnect(first);
    EXPECT_EQ(coolqLabel(), "酷Q状态：未连接");
    EXPECT_EQ(statusLine.label(StatusLine::Label::CoolQ).colour, StatusLine::kDisconnectedColour);
    server.chooseGroups();
    EXPECT_EQ(dialog.questions, std::vector<std::string>{"请先登录酷Q！"});
}

TEST_F(CoolqServerTest, SilentConnectionsAreClosedAtTheirDeadlineAndCannotCrowdOutTheBridge)
{
    server.start(0);
    std::vector<TcpServer::ConnectionId> silent;
    for (std::size_t i = 0; i < CoolqBridgeServer::kMaxPending + 3; ++i) {
        silent.push_back(tcp.connect());
    }
    // Each newcomer beyond the cap pushes out the oldest waiting one; one line says so.
    EXPECT_THAT(tcp.closed, ElementsAre(silent[0], silent[1], silent[2]));
    EXPECT_EQ(server.connectionCount(), CoolqBridgeServer::kMaxPending);
    ASSERT_EQ(deadlines.size(), silent.size());
    EXPECT_EQ(deadlines.back()->period(), CoolqBridgeServer::kAuthDeadlineMs);

    const auto proven = bridge();
    EXPECT_TRUE(server.connected());
    EXPECT_EQ(deadlines.back()->period(), 0);

    deadlines[silent.size() - 1]->fire();
    EXPECT_THAT(tcp.closed, testing::Contains(silent.back()));
    EXPECT_THAT(logTexts(), testing::Contains(HasSubstr(
                                "监控服务器关闭了一个 10 秒内没有通过验证的连接（来自 127.0.0.1:")));
    // More strangers never push out a proven bridge.
    for (std::size_t i = 0; i < 2 * CoolqBridgeServer::kMaxPending; ++i) {
        tcp.connect();
    }
    EXPECT_TRUE(tcp.open.contains(proven));
    sendRecord(proven, 1, record("1", "2", "照常 " + std::string(kLink)));
    EXPECT_EQ(pool.size(), 1U);
}

TEST_F(CoolqServerTest, ChoosingGroupsReplacesTheMonitoredGroups)
{
    std::vector<GroupChoice::Item> shown;
    int refreshed = 0;
    server.setView(
        {[&](const std::vector<GroupChoice::Item>& items) { shown = items; }, [&] { ++refreshed; }});
    edit([](Settings& s) { s.编辑框_监控的群 = "123456"; });
    server.start(0);
    const auto id = bridge();
    server.chooseGroups();
    sendGroups(id, "群列表diao123456=-=-=-=好物群\r\n654321=-=-=-=线报群\r\n群列表diao");
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].text, "（123456）好物群");
    EXPECT_TRUE(shown[0].ticked);
    EXPECT_FALSE(shown[1].ticked);

    server.confirmChoice({});
    EXPECT_EQ(settings.snapshot()->编辑框_监控的群, "123456");
    server.confirmChoice({"（654321）线报群"});
    EXPECT_EQ(settings.snapshot()->编辑框_监控的群, "（654321）线报群\r\n");
    EXPECT_EQ(refreshed, 1);

    sendGroups(id, "群列表diao群列表diao");
    EXPECT_THAT(dialog.questions, ElementsAre(HasSubstr("获取0个QQ群！")));
}

TEST_F(CoolqServerTest, ApplyingWritesTheFilesTheBridgeReads)
{
    edit([](Settings& s) {
        s.编辑框_监控的群 = "（123456）好物群\r\n";
        s.编辑框_监控的QQ = "888888\r\n";
    });
    server.start(0);
    const auto id = bridge();
    server.applySettings();
    EXPECT_EQ(FileUtil::readFile(root.path() / "config" / "qun.qz"),
              TextUtil::utf8ToGbk("（123456）好物群\r\n"));
    EXPECT_EQ(FileUtil::readFile(root.path() / "config" / "qq.qz"), "888888\r\n");
    EXPECT_THAT(commands(id), ElementsAre("修改配置"));
}

TEST_F(CoolqServerTest, TheKeyIsPrivateKeptAndMadeAnewWhenOthersCouldReadIt)
{
    const std::filesystem::path file = root.path() / "config" / "qqbridge.key";
    ASSERT_TRUE(server.start(0));
    const std::string first = key();
    EXPECT_EQ(first.size(), 64U);
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);

    EXPECT_EQ(CoolqLink::ensureKey(root.path() / "config"), first);
    std::filesystem::permissions(file, std::filesystem::perms::others_read,
                                 std::filesystem::perm_options::add);
    const std::optional<std::string> renewed = CoolqLink::ensureKey(root.path() / "config");
    ASSERT_TRUE(renewed);
    EXPECT_NE(*renewed, first);
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600U);
}

TEST_F(CoolqServerTest, BadInputIsLoggedWithItsSender)
{
    server.start(0);
    const auto id = bridge();
    sendRecord(id, 1, record("1", "2", "x"));
    tcp.writeBytes(id,
                   CoolqStream::encode(Type::Record, 2, TextUtil::utf8ToGbk(record("1", "2", "y")) + "\xff"));
    EXPECT_THAT(acks(id), ElementsAre(1U, 2U));
    EXPECT_EQ(logTexts().back(), "监控服务器收到一条不是GBK编码的数据，已丢弃（来自 127.0.0.1:50001）！");
    tcp.writeBytes(id, "R 3 999999999\n");
    EXPECT_EQ(logTexts().back(),
              "监控服务器收到一条超过 256 KB 的数据，已断开连接（来自 127.0.0.1:50001）！");
    EXPECT_FALSE(server.connected());
    EXPECT_EQ(pool.size(), 0U);
}

TEST_F(CoolqServerTest, APortInUseLeavesMonitoringOffWithALogLine)
{
    tcp.portTaken = true;
    EXPECT_FALSE(server.start(CoolqBridgeServer::kDefaultPort));
    EXPECT_EQ(logTexts(), std::vector<std::string>{"监控服务器无法使用端口 52588，QQ群监控不可用！"});
    EXPECT_TRUE(dialog.questions.empty());
}

} // namespace
