#pragma once

#include "platform/MailboxTransport.h"

#include <QObject>

#include <cstddef>
#include <deque>
#include <map>
#include <string>

class QLocalServer;
class QLocalSocket;

// Mailboxes as local sockets <folder>/<name>.sock in a folder only this user can enter
// (0700). A sender writes the payload's length in decimal, a line feed and the payload, and
// waits for one byte 0x02: the receipt. The server takes connections only from processes of
// its own user (the peer's credentials on the socket), refuses payloads over the size limit,
// and runs each handler on the UI thread, one payload at a time.
//
// The server side lives on the UI thread: create the object and call listen() there. send()
// blocks until the receipt, so call it from a helper program or a worker, never from the
// thread that serves the mailbox.
class QtMailboxTransport : public QObject, public MailboxTransport {
public:
    static constexpr std::size_t kDefaultMaxPayload = 4 * 1024 * 1024;

    // folder: empty means PrivateFolder::defaultPath().
    explicit QtMailboxTransport(std::string folder = {}, std::size_t maxPayload = kDefaultMaxPayload);
    ~QtMailboxTransport() override;

    bool listen(const std::string& name, Handler handler) override;
    bool send(const std::string& name, const std::string& payload) override;

    std::string socketPath(const std::string& name) const;
    static bool validName(const std::string& name);

private:
    struct Pending {
        QByteArray buffer;
        qint64 expected = -1;
    };

    void accept(QLocalServer* server, const std::string& name);
    void receive(QLocalSocket* socket, const std::string& name);
    void deliver(const std::string& name, std::string payload);

    std::string m_folder;
    std::size_t m_maxPayload;
    std::map<std::string, Handler> m_handlers;
    std::map<QLocalSocket*, Pending> m_pending;
    std::deque<std::pair<std::string, std::string>> m_queue;
    bool m_delivering = false;
};
