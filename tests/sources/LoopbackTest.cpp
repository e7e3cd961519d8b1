// The monitoring server on real loopback TCP, against clients that write as they please: proven
// bridges, web pages and other local processes.
#include "sources/CoreApp.h"
#include "sources/LinkClient.h"
#include "sources/SourcesWorld.h"

#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"

#include <QTcpSocket>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Type = CoolqStream::Type;

constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

struct LoopbackTest : ::testing::Test, ProgramSide {
    QtRuntime runtime;
    QtTcpServer tcp;
    CoolqBridgeServer server{serverDeps(tcp, [this] { return runtime.createTimer(); })};
    std::vector<GroupChoice::Item> shown;

    LoopbackTest()
    {
        monitor("111\r\n222\r\n");
        server.setView({[this](const auto& items) { shown = items; }, {}});
        server.start(0);
    }

    std::unique_ptr<LinkClient> bridge()
    {
        auto client = std::make_unique<LinkClient>(server.port(), root.path() / "config");
        EXPECT_TRUE(client->prove());
        return client;
    }
    std::unique_ptr<QTcpSocket> stranger()
    {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost("127.0.0.1", server.port());
        EXPECT_TRUE(socket->waitForConnected(5000));
        return socket;
    }
    static void write(QTcpSocket& socket, const std::string& bytes)
    {
        socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        socket.flush();
    }
    static bool closedByServer(QTcpSocket& socket)
    {
        return pumpUntil([&] {
            socket.readAll();
            return socket.state() == QAbstractSocket::UnconnectedState;
        });
    }
    static std::string gbk(const std::string& text) { return TextUtil::utf8ToGbk(text); }
};

TEST_F(LoopbackTest, ARecordCutInsideACharacterKeepsItsOwnGroupAndSender)
{
    auto client = bridge();
    const std::string first =
        CoolqStream::encode(Type::Record, 1, gbk(record("111", "1001", "甲好物 " + std::string(kLink))));
    const std::string second =
        CoolqStream::encode(Type::Record, 2, gbk(record("222", "2002", "乙好物 " + std::string(kLink))));
    // The first read ends between the two bytes of 甲's character; the rest and the next record follow.
    const std::size_t cut = first.find(gbk("甲")) + 1;
    client->write(first.substr(0, cut));
    client->write(first.substr(cut) + second);
    ASSERT_TRUE(client->waitFor(Type::Ack, 2));
    ASSERT_EQ(pool.size(), 2U);
    EXPECT_EQ(pool.rows()[0].source, "Q群：111，发单号：1001");
    EXPECT_EQ(pool.rows()[0].text, "甲好物 " + std::string(kLink));
    EXPECT_EQ(pool.rows()[1].source, "Q群：222，发单号：2002");
    EXPECT_EQ(pool.rows()[1].text, "乙好物 " + std::string(kLink));
}

TEST_F(LoopbackTest, WebPagesAndOtherLocalProcessesQueueNothing)
{
    // What a page's fetch() with a text/plain body sends: no preflight guards it.
    auto page = stranger();
    write(*page, "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nOrigin: http://evil.example\r\n"
                 "Content-Type: text/plain;charset=UTF-8\r\nContent-Length: 200\r\n\r\n" +
                     gbk(record("111", "1001", "网页 " + std::string(kLink))));
    EXPECT_TRUE(closedByServer(*page));
    // A process that writes records as the old plug-in did.
    auto process = stranger();
    write(*process, gbk("已经成功连接到服务器！" + record("111", "1001", "进程 " + std::string(kLink))));
    EXPECT_TRUE(closedByServer(*process));
    // One that speaks the frames but not the proof.
    auto framed = stranger();
    write(*framed,
          CoolqStream::encode(Type::Record, 1, gbk(record("111", "1001", "帧 " + std::string(kLink)))));
    EXPECT_TRUE(closedByServer(*framed));

    EXPECT_EQ(pool.size(), 0U);
    EXPECT_FALSE(server.connected());
    EXPECT_THAT(logTexts(), testing::Contains(testing::StartsWith("监控服务器拒绝了一个网页请求")));
}

TEST_F(LoopbackTest, AStrangerNeitherTakesTheCommandsNorShowsAGroupList)
{
    auto client = bridge();
    auto other = std::make_unique<LinkClient>(server.port(), root.path() / "config");
    ASSERT_TRUE(other->waitFor(Type::Hello));
    other->send(Type::Groups, 0, "群列表diao999=-=-=-=伪造的群\r\n群列表diao");
    ASSERT_TRUE(other->waitClosed());

    server.chooseGroups();
    ASSERT_TRUE(client->waitFor(Type::Command));
    EXPECT_THAT(client->commands(), ElementsAre("获取群"));
    client->send(Type::Groups, 0, "群列表diao111=-=-=-=好物群\r\n群列表diao");
    ASSERT_TRUE(pumpUntil([&] { return !shown.empty(); }));
    ASSERT_EQ(shown.size(), 1U);
    EXPECT_EQ(shown[0].text, "（111）好物群");
}

TEST_F(LoopbackTest, TwoHundredSilentConnectionsLeaveRoomForTheBridge)
{
    // All at once, without waiting: the server accepts them on the event loop.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 200; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost("127.0.0.1", server.port());
    }
    const auto count = [&](QAbstractSocket::SocketState state) {
        return std::count_if(sockets.begin(), sockets.end(), [&](const auto& s) {
            s->readAll();
            return s->state() == state;
        });
    };
    ASSERT_TRUE(pumpUntil([&] {
        return count(QAbstractSocket::ConnectedState) == static_cast<long>(CoolqBridgeServer::kMaxPending) &&
               count(QAbstractSocket::UnconnectedState) ==
                   200 - static_cast<long>(CoolqBridgeServer::kMaxPending);
    }));
    EXPECT_EQ(server.connectionCount(), CoolqBridgeServer::kMaxPending);

    auto client = bridge();
    client->send(Type::Record, 1, record("111", "1001", "挤进来了 " + std::string(kLink)));
    ASSERT_TRUE(client->waitFor(Type::Ack));
    EXPECT_EQ(pool.size(), 1U);
    EXPECT_EQ(server.connectionCount(), CoolqBridgeServer::kMaxPending);
}

TEST_F(LoopbackTest, AMegabyteOfGarbageEndsTheConnectionWithOneLine)
{
    auto socket = stranger();
    const std::string junk(64 * 1024, '\x01');
    for (int i = 0; i < 16 && socket->state() == QAbstractSocket::ConnectedState; ++i) {
        write(*socket, junk);
    }
    EXPECT_TRUE(closedByServer(*socket));
    const auto lines = logTexts();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("监控服务器收到无法识别的数据"); }),
              1);
    auto client = bridge();
    EXPECT_TRUE(server.connected());
}

} // namespace
