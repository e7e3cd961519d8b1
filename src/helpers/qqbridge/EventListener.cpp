#include "helpers/qqbridge/EventListener.h"

#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr qint64 kReadChunk = 64 * 1024;

} // namespace

EventListener::EventListener(std::string host, std::uint16_t port, Handler handler, Log log, QObject* parent)
    : EventListener(std::move(host), port, std::move(handler), std::move(log), Limits{}, parent)
{
}

EventListener::EventListener(std::string host, std::uint16_t port, Handler handler, Log log, Limits limits,
                             QObject* parent)
    : QObject(parent), m_host(std::move(host)), m_port(port), m_handler(std::move(handler)),
      m_log(std::move(log)), m_limits(limits)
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
        if (m_connections.size() >= m_limits.maxConnections) {
            if (!m_fullSaid) {
                m_fullSaid = true;
                m_log("上报连接已达上限（" + std::to_string(m_limits.maxConnections) +
                      " 个），新的连接被拒绝");
            }
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto connection = std::make_unique<Connection>();
        connection->peer =
            socket->peerAddress().toString().toStdString() + ":" + std::to_string(socket->peerPort());
        connection->timer = new QTimer(socket);
        connection->timer->setSingleShot(true);
        connect(connection->timer, &QTimer::timeout, this, [this, socket] { expire(socket); });
        connection->timer->start(m_limits.idleMs);
        socket->setReadBufferSize(kReadChunk);
        m_connections[socket] = std::move(connection);
        connect(socket, &QObject::destroyed, this, [this, socket] {
            m_connections.erase(socket);
            if (m_connections.size() < m_limits.maxConnections) {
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
    while (socket->bytesAvailable() > 0 && !connection.reader.failed()) {
        // The deadline runs from a request's first byte; more bytes do not extend it.
        if (!connection.inRequest) {
            connection.inRequest = true;
            connection.timer->start(m_limits.requestMs);
        }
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
            m_log("QQ机器人的上报无法读取（" + httpStatusText(*out.fault) + "：" + out.reason + "），来自 " +
                  connection.peer);
            answer(socket, *out.fault, false);
            return;
        }
        if (out.continueWanted) {
            static constexpr std::string_view kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            socket->write(kContinue.data(), static_cast<qint64>(kContinue.size()));
        }
        // After a request: idle, or the next one's own deadline when it has begun.
        if (!out.requests.empty()) {
            connection.inRequest = connection.reader.midRequest();
            connection.timer->start(connection.inRequest ? m_limits.requestMs : m_limits.idleMs);
        }
    }
}

void EventListener::expire(QTcpSocket* socket)
{
    const auto it = m_connections.find(socket);
    if (it == m_connections.end()) {
        return;
    }
    if (it->second->inRequest) {
        m_log("QQ机器人的上报在 " + std::to_string(m_limits.requestMs / 1000) + " 秒内没有传完，已断开 " +
              it->second->peer);
        const std::string response = "HTTP/1.1 " + httpStatusText(408) + "\r\nConnection: close\r\n\r\n";
        socket->write(response.data(), static_cast<qint64>(response.size()));
        socket->flush();
    }
    socket->abort();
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
