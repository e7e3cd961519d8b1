#pragma once

#include "platform/TcpServer.h"

#include <QObject>

#include <cstddef>
#include <map>

class QTcpServer;
class QTcpSocket;

// The loopback TCP server on QTcpServer. Create it and call listen() on the UI thread; every
// event then runs there. Reads are bounded: Qt keeps at most kReadBufferSize bytes of a
// connection that the handler has not taken yet, so a flood waits in the kernel, not here.
class QtTcpServer : public QObject, public TcpServer {
public:
    static constexpr std::size_t kReadBufferSize = 64 * 1024;

    QtTcpServer();
    ~QtTcpServer() override;

    bool listen(std::uint16_t port, Events events) override;
    std::uint16_t port() const override;
    bool send(ConnectionId id, std::string_view bytes) override;
    void close(ConnectionId id) override;

private:
    void accept();
    void read(ConnectionId id, QTcpSocket* socket);
    void drop(ConnectionId id);

    QTcpServer* m_server = nullptr;
    Events m_events;
    ConnectionId m_nextId = 1;
    std::map<ConnectionId, QTcpSocket*> m_sockets;
};
