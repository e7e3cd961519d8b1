#pragma once

#include "sources/CoolqLink.h"
#include "sources/CoolqStream.h"
#include "sources/CoreApp.h"
#include "text/Crypto.h"
#include "text/TextUtil.h"

#include <QTcpSocket>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// A bridge on real loopback TCP, frame by frame in the test's hands: it answers the server's
// challenge with the key it finds in the config folder, as the bridge does, and keeps every frame
// the server sent.
class LinkClient {
public:
    using Type = CoolqStream::Type;

    LinkClient(std::uint16_t port, std::filesystem::path configDir) : m_configDir(std::move(configDir))
    {
        m_socket.connectToHost("127.0.0.1", port);
        m_connected = m_socket.waitForConnected(5000);
    }

    // Answers the challenge; true once the server welcomed this bridge with a valid proof.
    bool prove(const std::string& session = "0123456789abcdef0123456789abcdef")
    {
        if (!waitFor(Type::Hello)) {
            return false;
        }
        const std::string serverNonce = first(Type::Hello).payload;
        const std::string key = CoolqLink::readKey(m_configDir).value_or("");
        const std::string nonce = Crypto::randomHex(CoolqLink::kNonceBytes);
        write(CoolqStream::encode(
            Type::Auth, 0,
            CoolqLink::authPayload(
                {session, nonce, CoolqLink::bridgeProof(key, serverNonce, nonce, session)})));
        if (!waitFor(Type::Welcome)) {
            return false;
        }
        const std::string welcome = first(Type::Welcome).payload;
        return welcome.starts_with(CoolqLink::serverProof(key, serverNonce, nonce, session) + " ");
    }

    // UTF-8 text as a GBK frame.
    void send(Type type, std::uint64_t number, const std::string& text)
    {
        write(CoolqStream::encode(type, number, TextUtil::utf8ToGbk(text)));
    }
    void write(const std::string& bytes)
    {
        m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
        m_socket.flush();
    }

    bool waitFor(Type type, std::size_t count = 1)
    {
        return pumpUntil([&] {
                   read();
                   return framesOf(type).size() >= count || !open();
               }) &&
               framesOf(type).size() >= count;
    }
    // The server closed the connection.
    bool waitClosed()
    {
        return pumpUntil([&] {
            read();
            return !open();
        });
    }
    std::vector<CoolqStream::Frame> framesOf(Type type) const
    {
        std::vector<CoolqStream::Frame> found;
        std::copy_if(m_frames.begin(), m_frames.end(), std::back_inserter(found),
                     [&](const CoolqStream::Frame& f) { return f.type == type; });
        return found;
    }
    std::vector<std::string> commands() const
    {
        std::vector<std::string> texts;
        for (const CoolqStream::Frame& f : framesOf(Type::Command)) {
            texts.push_back(TextUtil::gbkToUtf8(f.payload));
        }
        return texts;
    }
    bool connected() const { return m_connected; }
    bool open() const { return m_socket.state() == QAbstractSocket::ConnectedState; }
    QTcpSocket& socket() { return m_socket; }

private:
    CoolqStream::Frame first(Type type) const { return framesOf(type).front(); }
    void read() { m_stream.feed(m_socket.readAll().toStdString(), m_frames); }

    std::filesystem::path m_configDir;
    QTcpSocket m_socket;
    CoolqStream m_stream;
    std::vector<CoolqStream::Frame> m_frames;
    bool m_connected = false;
};
