#include "platform/qt/QtMailboxTransport.h"

#include "platform/linux/PrivateFolder.h"

#include <QLocalServer>
#include <QLocalSocket>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace {

constexpr char kReceipt = 0x02;
constexpr int kHeaderLimit = 24;
constexpr int kClientTimeoutMs = 5000;

bool sameUser(const QLocalSocket* socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket->socketDescriptor());
    return fd >= 0 && getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && size == sizeof peer &&
           peer.uid == geteuid();
}

QString toQString(const std::string& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

} // namespace

QtMailboxTransport::QtMailboxTransport(std::string folder, std::size_t maxPayload)
    : m_folder(folder.empty() ? PrivateFolder::defaultPath() : std::move(folder)), m_maxPayload(maxPayload)
{
}

QtMailboxTransport::~QtMailboxTransport() = default;

bool QtMailboxTransport::validName(const std::string& name)
{
    return !name.empty() && name.size() <= 64 && std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
               c == '_';
    });
}

std::string QtMailboxTransport::socketPath(const std::string& name) const
{
    return m_folder + "/" + name + ".sock";
}

bool QtMailboxTransport::listen(const std::string& name, Handler handler)
{
    if (!validName(name) || !handler || m_handlers.contains(name) || !PrivateFolder::ensure(m_folder))
        return false;
    const QString path = toQString(socketPath(name));
    {
        // A socket file nobody answers on is left over from a crash; a live one is not ours.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500))
            return false;
    }
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        delete server;
        return false;
    }
    m_handlers[name] = std::move(handler);
    connect(server, &QLocalServer::newConnection, this, [this, server, name] { accept(server, name); });
    return true;
}

void QtMailboxTransport::accept(QLocalServer* server, const std::string& name)
{
    while (QLocalSocket* socket = server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_pending.erase(socket); });
        if (!sameUser(socket)) {
            socket->abort();
            continue;
        }
        m_pending[socket] = {};
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, name] { receive(socket, name); });
        receive(socket, name);
    }
}

void QtMailboxTransport::receive(QLocalSocket* socket, const std::string& name)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    Pending& pending = it->second;
    pending.buffer += socket->readAll();
    if (pending.expected < 0) {
        const qsizetype newline = pending.buffer.indexOf('\n');
        if (newline < 0) {
            if (pending.buffer.size() > kHeaderLimit)
                socket->abort();
            return;
        }
        bool ok = false;
        const qlonglong length = pending.buffer.left(newline).toLongLong(&ok);
        if (!ok || length < 0 || static_cast<std::size_t>(length) > m_maxPayload) {
            socket->abort();
            return;
        }
        pending.expected = length;
        pending.buffer.remove(0, newline + 1);
    }
    if (pending.buffer.size() < pending.expected)
        return;
    if (pending.buffer.size() > pending.expected) {
        socket->abort();
        return;
    }
    std::string payload = pending.buffer.toStdString();
    m_pending.erase(it);
    socket->write(&kReceipt, 1);
    socket->flush();
    socket->disconnectFromServer();
    deliver(name, std::move(payload));
}

// A handler that keeps the event loop running may see the next payload arrive; it waits its
// turn instead of running inside the first.
void QtMailboxTransport::deliver(const std::string& name, std::string payload)
{
    m_queue.emplace_back(name, std::move(payload));
    if (m_delivering)
        return;
    m_delivering = true;
    while (!m_queue.empty()) {
        auto [box, bytes] = std::move(m_queue.front());
        m_queue.pop_front();
        auto handler = m_handlers.find(box);
        if (handler != m_handlers.end())
            handler->second(bytes);
    }
    m_delivering = false;
}

bool QtMailboxTransport::send(const std::string& name, const std::string& payload)
{
    if (!validName(name) || payload.size() > m_maxPayload)
        return false;
    QLocalSocket socket;
    socket.connectToServer(toQString(socketPath(name)));
    if (!socket.waitForConnected(kClientTimeoutMs))
        return false;
    QByteArray message = QByteArray::number(static_cast<qulonglong>(payload.size())) + '\n';
    message.append(payload.data(), static_cast<qsizetype>(payload.size()));
    socket.write(message);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kClientTimeoutMs))
            return false;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kClientTimeoutMs))
            return false;
    }
    char receipt = 0;
    return socket.read(&receipt, 1) == 1 && receipt == kReceipt;
}
