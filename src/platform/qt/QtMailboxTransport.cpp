#include "platform/qt/QtMailboxTransport.h"

#include "platform/linux/PrivateFolder.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <utility>

namespace {

constexpr char kReceipt = 0x02;
constexpr int kHeaderLimit = 24;
constexpr int kClientTimeoutMs = 5000;
// What Qt reads ahead of us on one connection.
constexpr qint64 kReadAhead = 64 * 1024;

std::optional<uid_t> peerUser(const QLocalSocket& socket)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    const int fd = static_cast<int>(socket.socketDescriptor());
    if (fd < 0 || getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return std::nullopt;
    return peer.uid;
}

std::string userText(const std::optional<uid_t>& uid)
{
    return uid ? "user " + std::to_string(*uid) : std::string("an unknown user");
}

QString toQString(const std::string& path)
{
    return QString::fromUtf8(path.data(), static_cast<qsizetype>(path.size()));
}

} // namespace

QtMailboxTransport::Limits QtMailboxTransport::Limits::forPayload(std::size_t maxPayload)
{
    Limits limits;
    limits.maxPayload = maxPayload;
    limits.maxBuffered = 2 * maxPayload;
    return limits;
}

QtMailboxTransport::QtMailboxTransport(std::string folder, std::size_t maxPayload)
    : QtMailboxTransport(std::move(folder), Limits::forPayload(maxPayload))
{
}

QtMailboxTransport::QtMailboxTransport(std::string folder, Limits limits, Diagnostic diagnostic)
    : m_folder(folder.empty() ? PrivateFolder::mailboxPath() : std::move(folder)), m_limits(limits),
      m_diagnostic(std::move(diagnostic))
{
}

QtMailboxTransport::~QtMailboxTransport() = default;

void QtMailboxTransport::report(const std::string& line) const
{
    if (m_diagnostic)
        m_diagnostic(line);
    else
        std::cerr << "xuediao: " << line << "\n";
}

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
    if (!validName(name) || !handler || m_handlers.contains(name))
        return false;
    if (!PrivateFolder::ensure(m_folder)) {
        report("mailbox " + name + " not opened: " + PrivateFolder::problem(m_folder));
        return false;
    }
    const QString path = toQString(socketPath(name));
    {
        // A socket file nobody answers on is left over from a crash; a live one is not ours.
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            report("mailbox " + name + " not opened: another program already listens on " + socketPath(name));
            return false;
        }
    }
    QLocalServer::removeServer(path);
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        report("mailbox " + name + " not opened: " + server->errorString().toStdString());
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
        connect(socket, &QObject::destroyed, this, [this, socket] { forget(socket); });
        if (const auto peer = peerUser(*socket); peer != geteuid()) {
            report("mailbox " + name + ": refused a sender of " + userText(peer));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_pending.size() >= m_limits.maxPending) {
            report("mailbox " + name + ": refused a sender, " + std::to_string(m_pending.size()) +
                   " others are still sending");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        socket->setReadBufferSize(kReadAhead);
        Pending& pending = m_pending[socket];
        pending.deadline = new QTimer(socket);
        pending.deadline->setSingleShot(true);
        connect(pending.deadline, &QTimer::timeout, this, [this, socket, name] {
            drop(socket, "mailbox " + name + ": closed a sender that brought no whole message within " +
                             std::to_string(m_limits.deadlineMs) + " ms");
        });
        pending.deadline->start(m_limits.deadlineMs);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket, name] { receive(socket, name); });
        receive(socket, name);
    }
}

void QtMailboxTransport::forget(QLocalSocket* socket)
{
    const auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    if (it->second.expected > 0)
        m_reserved -= static_cast<std::size_t>(it->second.expected);
    m_pending.erase(it);
}

void QtMailboxTransport::drop(QLocalSocket* socket, const std::string& why)
{
    if (const auto it = m_pending.find(socket); it != m_pending.end() && it->second.deadline)
        it->second.deadline->stop();
    forget(socket);
    report(why);
    socket->abort();
    socket->deleteLater();
}

void QtMailboxTransport::receive(QLocalSocket* socket, const std::string& name)
{
    auto it = m_pending.find(socket);
    if (it == m_pending.end())
        return;
    Pending& pending = it->second;
    if (pending.expected < 0) {
        pending.buffer += socket->read(kHeaderLimit + 1 - pending.buffer.size());
        const qsizetype newline = pending.buffer.indexOf('\n');
        if (newline < 0) {
            if (pending.buffer.size() > kHeaderLimit)
                drop(socket, "mailbox " + name + ": closed a sender whose length line is too long");
            return;
        }
        bool ok = false;
        const qlonglong length = pending.buffer.left(newline).toLongLong(&ok);
        if (!ok || length < 0) {
            drop(socket, "mailbox " + name + ": closed a sender whose length line is no number");
            return;
        }
        const auto size = static_cast<std::size_t>(length);
        if (size > m_limits.maxPayload) {
            drop(socket, "mailbox " + name + ": refused " + std::to_string(size) +
                             " bytes, over the limit of " + std::to_string(m_limits.maxPayload));
            return;
        }
        if (size > m_limits.maxBuffered - std::min(m_reserved, m_limits.maxBuffered)) {
            drop(socket, "mailbox " + name + ": refused " + std::to_string(size) + " bytes, " +
                             std::to_string(m_reserved) + " are held for other senders already");
            return;
        }
        const QByteArray start = pending.buffer.mid(newline + 1);
        pending.expected = length;
        m_reserved += size;
        pending.buffer = QByteArray();
        pending.buffer.reserve(length);
        pending.buffer += start;
    }
    // One byte more than the message needs tells of a sender that sends more than it announced.
    if (pending.buffer.size() <= pending.expected)
        pending.buffer += socket->read(pending.expected - pending.buffer.size() + 1);
    if (pending.buffer.size() < pending.expected)
        return;
    if (pending.buffer.size() > pending.expected) {
        drop(socket, "mailbox " + name + ": closed a sender that sent more than it announced");
        return;
    }
    std::string payload = pending.buffer.toStdString();
    pending.deadline->stop();
    forget(socket);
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
    if (!validName(name) || payload.size() > m_limits.maxPayload)
        return false;
    // Anybody may have made a folder at the path, and put a socket of theirs in it.
    if (const std::string problem = PrivateFolder::problem(m_folder); !problem.empty()) {
        report("mailbox " + name + ": nothing sent: " + problem);
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(toQString(socketPath(name)));
    if (!socket.waitForConnected(kClientTimeoutMs))
        return false;
    if (const auto peer = peerUser(socket); peer != geteuid()) {
        report("mailbox " + name + ": nothing sent, its server runs as " + userText(peer));
        socket.abort();
        return false;
    }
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
