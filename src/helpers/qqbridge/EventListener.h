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
// status is the answer (204 for an event taken). Connections are capped, and one that stays idle
// for kIdleMs is closed.
class EventListener : public QObject {
public:
    using Handler = std::function<int(const HttpRequestReader::Request&, const std::string& peer)>;
    using Log = std::function<void(const std::string&)>;

    static constexpr std::size_t kMaxConnections = 64;
    static constexpr int kIdleMs = 60000;

    EventListener(std::string host, std::uint16_t port, Handler handler, Log log, QObject* parent = nullptr);
    ~EventListener() override;

    bool start();
    std::uint16_t port() const;

private:
    struct Connection {
        HttpRequestReader reader;
        std::string peer;
        QTimer* idle = nullptr;
    };

    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, bool keepAlive);

    std::string m_host;
    std::uint16_t m_port;
    Handler m_handler;
    Log m_log;
    QTcpServer* m_server = nullptr;
    std::map<QTcpSocket*, std::unique_ptr<Connection>> m_connections;
    bool m_fullSaid = false;
};
