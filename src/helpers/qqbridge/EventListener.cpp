#include "helpers/qqbridge/EventListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

EventListener::EventListener(std::string host, std::uint16_t port, Handler handler, Log log, QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_handler(std::move(handler)),
      m_log(std::move(log))
{
}

EventListener::~EventListener()
{
    for (auto& [socket, connection] : m_connections) {
        socket->disconnect(this);
    }
}

bool EventListener::start()
{
    const QHostAddress address(m_host == "localhost" ? QString("127.0.0.1") : QString::fromStdString(m_host));
    if (address.isNull()) {
        m_log("event_host 不是IP地址：" + m_host);
        return false;
    }
    m_server = new QTcpServer(this);
    if (!m_server->listen(address, m_port)) {
        m_log("无法在 " + m_host + ":" + std::to_string(m_port) + " 上接收QQ机器人的上报：" +
              m_server->errorString().toStdString());
        return false;
    }
    connect(m_server, &QTcpServer::newConnection, this, &EventListener::accept);
    return true;
}

std::uint16_t EventListener::port() const
{
    return m_server != nullptr ? m_server->serverPort() : 0;
}

void EventListener::accept()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        if (m_connections.size() >= kMaxConnections) {
            if (!m_fullSaid) {
                m_fullSaid = true;
                m_log("上报连接已达上限（" + std::to_string(kMaxConnections) + " 个），新的连接被拒绝");
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->peer =
            socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        connection->idle = new QTimer(socket);
        connection->idle->setSingleShot(true);
        connect(connection->idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
        connection->idle->start(kIdleMs);
        socket->setReadBufferSize(kReadChunk);
        m_connections[socket] = std::move(connection);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_connections.erase(socket);
            if (m_connections.size() < kMaxConnections) {
                m_fullSaid = false;
            }
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
    }
}

void EventListener::read(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    Connection& connection = *it->second;
    connection.idle->start(kIdleMs);
    while (socket->bytesAvailable() > 0 && !connection.reader.failed()) {
        const QByteArray chunk = socket->read(kReadChunk);
        HttpRequestReader::Output out;
        connection.reader.feed(std::string_view(chunk.constData(), static_cast<std::size_t>(chunk.size())),
                               out);
        for (const HttpRequestReader::Request& request : out.requests) {
            answer(socket, m_handler(request, connection.peer), request.keepAlive);
            if (!request.keepAlive) {
                return;
            }
        }
        if (out.fault) {
            m_log("QQ机器人的上报无法读取（" + httpStatusText(*out.fault) + "），来自 " + connection.peer);
            answer(socket, *out.fault, false);
            return;
        }
    }
}

void EventListener::answer(QTcpSocket* socket, int status, bool keepAlive)
{
    std::string response = "HTTP/1.1 " + httpStatusText(status) + "\r\n";
    if (status != 204) {
        response += "Content-Length: 0\r\n";
    }
    response += keepAlive ? "\r\n" : "Connection: close\r\n\r\n";
    socket->write(response.data(), static_cast<qint64>(response.size()));
    if (!keepAlive) {
        socket->disconnectFromHost();
    }
}
