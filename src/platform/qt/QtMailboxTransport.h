#pragma once

#include "platform/MailboxTransport.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>

class QLocalServer;
class QLocalSocket;
class QTimer;

// Mailboxes as local sockets <folder>/<name>.sock in a folder only this user can enter
// (0700). A sender writes the payload's length in decimal, a line feed and the payload, and
// waits for one byte 0x02: the receipt. Both ends insist on the same user: the server takes
// connections only from processes of its own user, and the sender hands its payload only to a
// server of its own user in a folder that is private to it (the peer's credentials on the socket).
// The server refuses payloads over the size limit, closes a connection that has not brought its
// whole message within the deadline, holds only so many connections and announced bytes at once,
// and runs each handler on the UI thread, one payload at a time.
//
// The server side lives on the UI thread: create the object and call listen() there. send()
// blocks until the receipt, so call it from a helper program or a worker, never from the
// thread that serves the mailbox.
class QtMailboxTransport : public QObject, public MailboxTransport {
public:
    static constexpr std::size_t kDefaultMaxPayload = 4 * 1024 * 1024;

    struct Limits {
        std::size_t maxPayload = kDefaultMaxPayload;
        // Connections that have not yet delivered their message.
        std::size_t maxPending = 8;
        // What those connections announced, together: memory held for them stays below this.
        std::size_t maxBuffered = 2 * kDefaultMaxPayload;
        // From the connection to the last byte of its message.
        int deadlineMs = 10000;

        static Limits forPayload(std::size_t maxPayload);
    };
    // Where the reasons for refused peers, folders and connections go; stderr by default.
    using Diagnostic = std::function<void(const std::string& line)>;

    // folder: empty means PrivateFolder::mailboxPath() (the program folder's, handed down to helpers).
    explicit QtMailboxTransport(std::string folder = {}, std::size_t maxPayload = kDefaultMaxPayload);
    QtMailboxTransport(std::string folder, Limits limits, Diagnostic diagnostic = {});
    ~QtMailboxTransport() override;

    bool listen(const std::string& name, Handler handler) override;
    bool send(const std::string& name, const std::string& payload) override;

    std::string socketPath(const std::string& name) const;
    static bool validName(const std::string& name);

    // Connections still bringing their message, and the bytes announced for them.
    std::size_t pendingConnections() const { return m_pending.size(); }
    std::size_t bufferedBytes() const { return m_reserved; }

private:
    struct Pending {
        QByteArray buffer;
        qint64 expected = -1;
        QTimer* deadline = nullptr;
    };

    void accept(QLocalServer* server, const std::string& name);
    void receive(QLocalSocket* socket, const std::string& name);
    void drop(QLocalSocket* socket, const std::string& why);
    void forget(QLocalSocket* socket);
    void deliver(const std::string& name, std::string payload);
    void report(const std::string& line) const;

    std::string m_folder;
    Limits m_limits;
    Diagnostic m_diagnostic;
    std::map<std::string, Handler> m_handlers;
    std::map<QLocalSocket*, Pending> m_pending;
    std::size_t m_reserved = 0;
    std::deque<std::pair<std::string, std::string>> m_queue;
    bool m_delivering = false;
};
