// The monitoring server with the TCP side and the quiet timers in the test's hands, over a real
// send pool and real settings files.
#include "SourcesWorld.h"

#include "settings/FileUtil.h"

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kGreeting = "已经成功连接到服务器！";
constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

using CoolqServerTest = SourcesWorld;

TEST_F(CoolqServerTest, ARecordBecomesAPoolEntryOnceItsSenderIsQuiet)
{
    ASSERT_TRUE(server.start(0));
    const auto bridge = tcp.connect();
    tcp.write(bridge, record("123456", "888888", "{img http://p/1.jpg img}好物 " + std::string(kLink)));
    EXPECT_EQ(pool.size(), 0U);
    ASSERT_EQ(quietTimers.size(), 1U);
    EXPECT_EQ(quietTimers[0]->period(), CoolqBridgeServer::kQuietMs);

    quietTimers[0]->fire();
    EXPECT_EQ(quietTimers[0]->period(), 0);
    ASSERT_EQ(pool.size(), 1U);
    const PoolEntry entry = pool.rows()[0];
    EXPECT_EQ(entry.status, "未发");
    EXPECT_EQ(entry.images, "http://p/1.jpg");
    EXPECT_EQ(entry.text, "好物 " + std::string(kLink));
    EXPECT_EQ(entry.source, "Q群：123456，发单号：888888");
    EXPECT_EQ(entry.kind, "有链文案");
    EXPECT_EQ(statusLine.label(StatusLine::Label::Pool).text, "发送池：1 条");
    EXPECT_EQ(logTexts().back(), "收到一条来自监控Q群：123456，由QQ号：888888 发送的数据！");
}

TEST_F(CoolqServerTest, TwoRecordsInOneReadAreTwoEntries)
{
    server.start(0);
    const auto bridge = tcp.connect();
    tcp.write(bridge,
              record("1", "2", "甲 " + std::string(kLink)) + record("1", "2", "乙 " + std::string(kLink)));
    tcp.disconnect(bridge); // what was left open is complete when its sender goes
    ASSERT_EQ(pool.size(), 2U);
    EXPECT_EQ(pool.rows()[0].text, "甲 " + std::string(kLink));
    EXPECT_EQ(pool.rows()[1].text, "乙 " + std::string(kLink));
}

TEST_F(CoolqServerTest, PriorityRecordsGoToTheBoundarySoTheLaterIsPostedFirst)
{
    edit([](Settings& s) { s.选择框_优先发送命令 = true; });
    pool.append("", "已在池中", "人工转换", "有链文案");
    pool.takeNext();
    pool.append("", "等待中", "人工转换", "有链文案");
    server.start(0);
    const auto bridge = tcp.connect();
    tcp.write(bridge, record("1", "2", "优先发送 先到 " + std::string(kLink)) +
                          record("1", "2", "优先发送 后到 " + std::string(kLink)));
    quietTimers[0]->fire();
    std::vector<std::string> texts;
    for (const PoolEntry& e : pool.rows()) {
        texts.push_back(e.text);
    }
    EXPECT_THAT(texts, ElementsAre("已在池中", "优先发送 后到 " + std::string(kLink),
                                   "优先发送 先到 " + std::string(kLink), "等待中"));
}

TEST_F(CoolqServerTest, TheLabelFollowsTheBridgesThatGreeted)
{
    server.start(0);
    EXPECT_EQ(coolqLabel(), "酷Q状态：未连接");
    const auto stranger = tcp.connect();
    const auto first = tcp.connect();
    tcp.write(first, kGreeting);
    EXPECT_EQ(coolqLabel(), "酷Q状态：已连接");
    EXPECT_EQ(statusLine.label(StatusLine::Label::CoolQ).colour, StatusLine::kConnectedColour);

    // A connection that never greeted leaving changes nothing.
    tcp.disconnect(stranger);
    EXPECT_TRUE(server.connected());

    // Commands go to the most recent greeter; once it is gone, to the one before.
    const auto second = tcp.connect();
    tcp.write(second, kGreeting);
    server.chooseGroups();
    EXPECT_EQ(tcp.sent[second], "获取群");
    EXPECT_EQ(tcp.sent[first], "");
    tcp.disconnect(second);
    EXPECT_EQ(coolqLabel(), "酷Q状态：已连接");
    server.applySettings();
    EXPECT_EQ(tcp.sent[first], "修改配置");

    tcp.disconnect(first);
    EXPECT_EQ(coolqLabel(), "酷Q状态：未连接");
    EXPECT_EQ(statusLine.label(StatusLine::Label::CoolQ).colour, StatusLine::kDisconnectedColour);
    server.chooseGroups();
    EXPECT_EQ(dialog.questions, std::vector<std::string>{"请先登录酷Q！"});
}

TEST_F(CoolqServerTest, ChoosingGroupsReplacesTheMonitoredGroups)
{
    std::vector<GroupChoice::Item> shown;
    int refreshed = 0;
    server.setView(
        {[&](const std::vector<GroupChoice::Item>& items) { shown = items; }, [&] { ++refreshed; }});
    edit([](Settings& s) { s.编辑框_监控的群 = "123456"; });
    server.start(0);
    const auto bridge = tcp.connect();
    tcp.write(bridge, kGreeting);
    server.chooseGroups();
    tcp.write(bridge, "群列表diao123456=-=-=-=好物群\r\n654321=-=-=-=线报群\r\n群列表diao");
    ASSERT_EQ(shown.size(), 2U);
    EXPECT_EQ(shown[0].text, "（123456）好物群");
    EXPECT_TRUE(shown[0].ticked);
    EXPECT_FALSE(shown[1].ticked);

    server.confirmChoice({});
    EXPECT_EQ(settings.snapshot()->编辑框_监控的群, "123456");
    server.confirmChoice({"（654321）线报群"});
    EXPECT_EQ(settings.snapshot()->编辑框_监控的群, "（654321）线报群\r\n");
    EXPECT_EQ(refreshed, 1);

    tcp.write(bridge, "群列表diao群列表diao");
    EXPECT_THAT(dialog.questions, ElementsAre(HasSubstr("获取0个QQ群！")));
}

TEST_F(CoolqServerTest, ApplyingWritesTheFilesTheBridgeReads)
{
    edit([](Settings& s) {
        s.编辑框_监控的群 = "（123456）好物群\r\n";
        s.编辑框_监控的QQ = "888888\r\n";
    });
    server.start(0);
    const auto bridge = tcp.connect();
    tcp.write(bridge, kGreeting);
    server.applySettings();
    EXPECT_EQ(FileUtil::readFile(root.path() / "config" / "qun.qz"),
              TextUtil::utf8ToGbk("（123456）好物群\r\n"));
    EXPECT_EQ(FileUtil::readFile(root.path() / "config" / "qq.qz"), "888888\r\n");
    EXPECT_EQ(tcp.sent[bridge], "修改配置");
}

TEST_F(CoolqServerTest, ConnectionsBeyondTheCapAreRefusedWithOneLogLine)
{
    server.start(0);
    std::vector<TcpServer::ConnectionId> kept;
    for (std::size_t i = 0; i < CoolqBridgeServer::kMaxConnections + 5; ++i) {
        kept.push_back(tcp.connect());
    }
    EXPECT_EQ(tcp.closed.size(), 5U);
    EXPECT_EQ(logTexts(), std::vector<std::string>{"监控服务器的连接已达上限（16 个），新的连接被拒绝！"});
    // A refused connection's bytes go nowhere; a kept one still works.
    tcp.write(tcp.closed.front(), kGreeting);
    EXPECT_FALSE(server.connected());
    tcp.write(kept.front(), kGreeting);
    EXPECT_TRUE(server.connected());
}

TEST_F(CoolqServerTest, BadInputIsLoggedWithItsSender)
{
    server.start(0);
    const auto bridge = tcp.connect();
    tcp.writeBytes(bridge, "\x01\x02garbage");
    tcp.writeBytes(bridge, TextUtil::utf8ToGbk(record("1", "2", "x")) + "\xff");
    tcp.disconnect(bridge);
    EXPECT_THAT(logTexts(),
                ElementsAre("监控服务器收到无法识别的数据，已丢弃（来自 127.0.0.1:50001）！",
                            "监控服务器收到一条不是GBK编码的数据，已丢弃（来自 127.0.0.1:50001）！"));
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
