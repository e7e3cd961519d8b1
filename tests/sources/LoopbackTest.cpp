// The monitoring server on real loopback TCP, fed by clients that write as they please.
#include "sources/CoreApp.h"
#include "sources/SourcesWorld.h"

#include "platform/qt/QtRuntime.h"
#include "platform/qt/QtTcpServer.h"

#include <QTcpSocket>

#include <gmock/gmock.h>

namespace {

using ::testing::ElementsAre;

constexpr const char* kLink = "https://item.taobao.com/item.htm?id=600000000001";

struct LoopbackTest : ::testing::Test, ProgramSide {
    QtRuntime runtime;
    QtTcpServer tcp;
    CoolqBridgeServer server{serverDeps(tcp, [this] { return runtime.createTimer(); })};

    LoopbackTest() { server.start(0); }

    std::unique_ptr<QTcpSocket> client()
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
    static std::string gbk(const std::string& text) { return TextUtil::utf8ToGbk(text); }
};

TEST_F(LoopbackTest, ARecordOverThreeWritesAndTwoRecordsInOne)
{
    const std::string first = gbk(record("1", "2", "分三次写 " + std::string(kLink)));
    auto socket = client();
    // Cut inside characters; each piece leaves on its own.
    write(*socket, first.substr(0, 21));
    write(*socket, first.substr(21, 40));
    write(*socket, first.substr(61));
    write(*socket,
          gbk(record("1", "2", "甲 " + std::string(kLink)) + record("1", "2", "乙 " + std::string(kLink))));
    ASSERT_TRUE(pumpUntil([&] { return pool.size() == 2; }));
    socket->disconnectFromHost(); // the last record is complete when its sender leaves
    ASSERT_TRUE(pumpUntil([&] { return pool.size() == 3; }));
    EXPECT_THAT(poolTexts(), ElementsAre("分三次写 " + std::string(kLink), "甲 " + std::string(kLink),
                                         "乙 " + std::string(kLink)));
}

TEST_F(LoopbackTest, AQuietSenderCompletesItsRecord)
{
    auto socket = client();
    write(*socket, gbk(record("1", "2", "一条就停 " + std::string(kLink))));
    ASSERT_TRUE(pumpUntil([&] { return pool.size() == 1; }));
    EXPECT_EQ(socket->state(), QAbstractSocket::ConnectedState);
}

TEST_F(LoopbackTest, AMegabyteOfGarbageIsDroppedWithOneLine)
{
    auto socket = client();
    const std::string junk(64 * 1024, '\x01');
    for (int i = 0; i < 16; ++i) {
        write(*socket, junk);
    }
    write(*socket, gbk(record("1", "2", "垃圾之后 " + std::string(kLink))));
    socket->disconnectFromHost();
    ASSERT_TRUE(pumpUntil([&] { return pool.size() == 1; }));
    EXPECT_EQ(pool.rows()[0].text, "垃圾之后 " + std::string(kLink));
    const auto lines = logTexts();
    EXPECT_EQ(std::count_if(
                  lines.begin(), lines.end(),
                  [](const std::string& line) { return line.starts_with("监控服务器收到无法识别的数据"); }),
              1);
}

TEST_F(LoopbackTest, TwoHundredConnectionsAreCappedAndTheServerStaysUsable)
{
    // All at once, without waiting: the server accepts them on the event loop.
    std::vector<std::unique_ptr<QTcpSocket>> sockets;
    for (int i = 0; i < 200; ++i) {
        sockets.push_back(std::make_unique<QTcpSocket>());
        sockets.back()->connectToHost("127.0.0.1", server.port());
    }
    const auto count = [&](QAbstractSocket::SocketState state) {
        return std::count_if(sockets.begin(), sockets.end(),
                             [&](const auto& s) { return s->state() == state; });
    };
    // The refused ones are closed by the server.
    ASSERT_TRUE(pumpUntil([&] {
        return count(QAbstractSocket::ConnectedState) ==
                   static_cast<long>(CoolqBridgeServer::kMaxConnections) &&
               count(QAbstractSocket::UnconnectedState) ==
                   200 - static_cast<long>(CoolqBridgeServer::kMaxConnections);
    }));
    EXPECT_THAT(logTexts(), ElementsAre("监控服务器的连接已达上限（16 个），新的连接被拒绝！"));
    sockets.clear();
    ASSERT_TRUE(pumpUntil([&] { return server.connectionCount() == 0; }));
    auto bridge = client();
    write(*bridge, gbk("已经成功连接到服务器！"));
    ASSERT_TRUE(pumpUntil([&] { return server.connected(); }));
}

} // namespace
