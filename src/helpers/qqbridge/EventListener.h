#pragma once

#include "helpers/qqbridge/HttpRequestReader.h"

#include <QObject>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

class QTcpServer;
class QTcpSocket;
class QTimer;

// The HTTP endpoint the QQ bot posts its events to. Each request goes to the handler, whose
// status is the answer (204 for an event taken). Connections are capped; a request must arrive
// whole within its deadline however slowly its bytes trickle in, and a connection that stays idle
// between requests is closed.
class EventListener : public QObject {
public:
    using Handler = std::function<int(const HttpRequestReader::Request&, const std::string& peer)>;
    using Log = std::function<void(const std::string&)>;

    struct Limits {
        std::size_t maxConnections = 64;
        int idleMs = 60000;    // between requests
        int requestMs = 10000; // from a request's first byte to its last
    };

    EventListener(std::string host, std::uint16_t port, Handler handler, Log log, QObject* parent = nullptr);
    EventListener(std::string host, std::uint16_t port, Handler handler, Log log, Limits limits,
                  QObject* parent = nullptr);
    ~EventListener() override;

    bool start();
    std::uint16_t port() const;
    std::size_t connections() const { return m_connections.size(); }

private:
    struct Connection {
        HttpRequestReader reader;
        std::string peer;
        QTimer* timer = nullptr;
        bool inRequest = false; // the timer runs the request's deadline, not the idle time
    };

    void accept();
    void read(QTcpSocket* socket);
    void expire(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, bool keepAlive);

    std::string m_host;
    std::uint16_t m_port;
    Handler m_handler;
    Log m_log;
    Limits m_limits;
    QTcpServer* m_server = nullptr;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    bool m_fullSaid = false;
};
