#include "platform/qt/QtTcpServer.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <sys/socket.h>

QtTcpServer::QtTcpServer() = default;

QtTcpServer::~QtTcpServer()
{
    // The sockets are children of the server; nothing may reach the handlers any more.
    for (auto& [id, socket] : m_sockets) {
        socket->disconnect(this);
    }
    m_sockets.clear();
}

bool QtTcpServer::listen(std::uint16_t port, Events events)
{
    if (m_server != nullptr) {
        return false;
    }
    auto* server = new QTcpServer(this);
    // The system's largest backlog: a burst of clients waits for its turn instead of timing out.
    server->setListenBacklogSize(SOMAXCONN);
    if (!server->listen(QHostAddress::LocalHost, port)) {
        delete server;
        return false;
    }
    m_server = server;
    m_events = std::move(events);
    connect(m_server, &QTcpServer::newConnection, this, &QtTcpServer::accept);
    return true;
}

std::uint16_t QtTcpServer::port() const
{
    return m_server != nullptr ? m_server->serverPort() : 0;
}

void QtTcpServer::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        const ConnectionId id = m_nextId++;
        socket->setReadBufferSize(static_cast<qint64>(kReadBufferSize));
        m_sockets[id] = socket;
        connect(socket, &QTcpSocket::readyRead, this, [this, id, socket] { read(id, socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, id] {
            if (m_sockets.contains(id)) {
                drop(id);
                if (m_events.disconnected) {
                    m_events.disconnected(id);
                }
            }
        });
        const std::string peer =
            socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        if (m_events.connected) {
            m_events.connected(id, peer);
        }
        // The handler may have closed it already; bytes that came with the connection are read now.
        if (m_sockets.contains(id) && socket->bytesAvailable() > 0) {
            read(id, socket);
        }
    }
}

void QtTcpServer::read(ConnectionId id, QTcpSocket* socket)
{
    // One chunk at a time: the handler may close the connection between two of them.
    while (m_sockets.contains(id) && socket->bytesAvailable() > 0) {
        const QByteArray chunk = socket->read(static_cast<qint64>(kReadBufferSize));
        if (chunk.isEmpty()) {
            break;
        }
        if (m_events.received) {
            m_events.received(id,
                              std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())));
        }
    }
}

bool QtTcpServer::send(ConnectionId id, std::string_view bytes)
{
    const auto it = m_sockets.find(id);
    if (it == m_sockets.end() || it->second->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    return it->second->write(bytes.data(), static_cast<qint64>(bytes.size())) ==
           static_cast<qint64>(bytes.size());
}

void QtTcpServer::close(ConnectionId id)
{
    if (m_sockets.contains(id)) {
        drop(id);
    }
}

void QtTcpServer::drop(ConnectionId id)
{
    QTcpSocket* socket = m_sockets.at(id);
    m_sockets.erase(id);
    socket->disconnect(this);
    socket->abort();
    socket->deleteLater();
}
