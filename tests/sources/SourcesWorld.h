#pragma once

#include "fakes/FakeClock.h"
#include "fakes/FakeTimer.h"
#include "fakes/ScriptedDialog.h"
#include "fakes/TempDir.h"
#include "platform/SecretBox.h"
#include "platform/TcpServer.h"
#include "pool/SendPool.h"
#include "settings/FileUtil.h"
#include "settings/SettingsStore.h"
#include "sources/CoolqBridgeServer.h"
#include "sources/CoolqLink.h"
#include "text/Crypto.h"
#include "text/TextUtil.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

// Secrets play no part here.
class OpenSecretBox : public SecretBox {
public:
    std::optional<std::string> seal(std::string_view plain) override { return std::string(plain); }
    std::optional<std::string> open(std::string_view sealed) override { return std::string(sealed); }
};

// A TCP server the test drives: it plays the clients' side and keeps what the server sent.
class ScriptedTcpServer : public TcpServer {
public:
    bool listen(std::uint16_t port, Events events) override
    {
        if (portTaken) {
            return false;
        }
        m_port = port == 0 ? 40000 : port;
        m_events = std::move(events);
        return true;
    }
    std::uint16_t port() const override { return m_port; }
    bool send(ConnectionId id, std::string_view bytes) override
    {
        if (!open.contains(id)) {
            return false;
        }
        sent[id] += bytes;
        return true;
    }
    void close(ConnectionId id) override
    {
        open.erase(id);
        closed.push_back(id);
    }

    ConnectionId connect()
    {
        const ConnectionId id = m_next++;
        open[id] = true;
        m_events.connected(id, "127.0.0.1:" + std::to_string(50000 + id));
        return id;
    }
    // UTF-8 text, sent as GBK in one read.
    void write(ConnectionId id, std::string_view text) { m_events.received(id, TextUtil::utf8ToGbk(text)); }
    void writeBytes(ConnectionId id, std::string_view bytes) { m_events.received(id, bytes); }
    void disconnect(ConnectionId id)
    {
        open.erase(id);
        m_events.disconnected(id);
    }

    bool portTaken = false;
    std::map<ConnectionId, bool> open;
    std::map<ConnectionId, std::string> sent; // bytes
    std::vector<ConnectionId> closed;

private:
    Events m_events;
    std::uint16_t m_port = 0;
    ConnectionId m_next = 1;
};

// What the monitoring server works on: a real pool and real settings in a temporary program
// folder, with a scripted dialog.
struct ProgramSide {
    TempDir root;
    FakeClock clock;
    StatusLine statusLine;
    SentCounter sentCounter;
    ActivityLog log{clock, statusLine, sentCounter};
    ScriptedDialog dialog;
    CoordinationFlags flags;
    std::mutex fileMutex;
    PoolFile file{root.path() / "config" / "fsc.qz", fileMutex};
    PoolMemory memory{root.path() / "cache" / "cf"};
    SendPool pool{{file, memory, log, statusLine, dialog, flags, root.path() / "cache"}};
    OpenSecretBox secrets;
    FakeTimer autoClear, selfSelected, cloud;
    SettingsStore settings{root.path() / "config", secrets, log,
                           SettingsTimers{autoClear, selfSelected, cloud}};

    CoolqBridgeServer::Deps serverDeps(TcpServer& tcp, std::function<std::unique_ptr<Timer>()> createTimer)
    {
        return {tcp, std::move(createTimer), settings, pool, log, statusLine, dialog, root.path() / "config"};
    }
    void edit(const std::function<void(Settings&)>& change) { settings.update(change); }
    // The lists as the program last handed them to the bridge (config/qun.qz, config/qq.qz).
    void monitor(const std::string& groups, const std::string& senders = "")
    {
        ASSERT_TRUE(
            FileUtil::writeFileAtomic(root.path() / "config" / "qun.qz", TextUtil::utf8ToGbk(groups)));
        ASSERT_TRUE(
            FileUtil::writeFileAtomic(root.path() / "config" / "qq.qz", TextUtil::utf8ToGbk(senders)));
    }

    std::vector<std::string> logTexts() const
    {
        std::vector<std::string> out;
        for (const LogRow& row : log.rows()) {
            out.insert(out.begin(), row.text); // oldest first
        }
        return out;
    }
    std::string coolqLabel() const { return statusLine.label(StatusLine::Label::CoolQ).text; }
    std::vector<std::string> poolTexts() const
    {
        std::vector<std::string> texts;
        for (const PoolEntry& e : pool.rows()) {
            texts.push_back(e.text);
        }
        return texts;
    }

    // A record as the bridge writes it.
    static std::string record(const std::string& group, const std::string& sender, const std::string& content)
    {
        return "发送时间[2024-05-01 10:00:00]\r\n来源群号[" + group + "]\r\n来源QQ号[" + sender +
               "]\r\n消息内容=" + content;
    }
};

// The server with the TCP side and the connections' deadlines in the test's hands; the test plays
// the bridge frame by frame.
struct SourcesWorld : ::testing::Test, ProgramSide {
    using Type = CoolqStream::Type;

    ScriptedTcpServer tcp;
    std::vector<FakeTimer*> deadlines; // one a connection, in connection order
    CoolqBridgeServer server{serverDeps(tcp, [this] {
        auto timer = std::make_unique<FakeTimer>();
        deadlines.push_back(timer.get());
        return timer;
    })};

    // What the server sent a connection, as frames.
    std::vector<CoolqStream::Frame> frames(TcpServer::ConnectionId id, Type type)
    {
        CoolqStream stream;
        std::vector<CoolqStream::Frame> all;
        stream.feed(tcp.sent[id], all);
        EXPECT_EQ(stream.fault(), CoolqStream::Fault::None);
        std::vector<CoolqStream::Frame> found;
        for (CoolqStream::Frame& f : all) {
            if (f.type == type) {
                found.push_back(std::move(f));
            }
        }
        return found;
    }
    std::vector<std::string> commands(TcpServer::ConnectionId id)
    {
        std::vector<std::string> texts;
        for (const CoolqStream::Frame& f : frames(id, Type::Command)) {
            texts.push_back(TextUtil::gbkToUtf8(f.payload));
        }
        return texts;
    }
    std::vector<std::uint64_t> acks(TcpServer::ConnectionId id)
    {
        std::vector<std::uint64_t> numbers;
        for (const CoolqStream::Frame& f : frames(id, Type::Ack)) {
            numbers.push_back(f.number);
        }
        return numbers;
    }

    // The proof a bridge with this key gives to the connection's challenge.
    void proveWith(TcpServer::ConnectionId id, const std::string& key,
                   const std::string& session = "0123456789abcdef0123456789abcdef")
    {
        const std::vector<CoolqStream::Frame> hello = frames(id, Type::Hello);
        ASSERT_EQ(hello.size(), 1U);
        const std::string nonce = Crypto::randomHex(CoolqLink::kNonceBytes);
        tcp.writeBytes(
            id, CoolqStream::encode(
                    Type::Auth, 0,
                    CoolqLink::authPayload(
                        {session, nonce, CoolqLink::bridgeProof(key, hello[0].payload, nonce, session)})));
    }
    std::string key() { return CoolqLink::readKey(root.path() / "config").value_or(""); }
    // A bridge that knows the program folder's key, proven.
    TcpServer::ConnectionId bridge(const std::string& session = "0123456789abcdef0123456789abcdef")
    {
        const auto id = tcp.connect();
        proveWith(id, key(), session);
        EXPECT_EQ(frames(id, Type::Welcome).size(), 1U);
        return id;
    }
    void sendRecord(TcpServer::ConnectionId id, std::uint64_t number, const std::string& text)
    {
        tcp.writeBytes(id, CoolqStream::encode(Type::Record, number, TextUtil::utf8ToGbk(text)));
    }
    void sendGroups(TcpServer::ConnectionId id, const std::string& text)
    {
        tcp.writeBytes(id, CoolqStream::encode(Type::Groups, 0, TextUtil::utf8ToGbk(text)));
    }
};
