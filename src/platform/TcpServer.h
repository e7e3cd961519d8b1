#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

// A TCP server on the loopback interface (127.0.0.1) only: nothing from another machine can
// reach it. Every event runs on the UI thread, in the order the connections produced them.
class TcpServer {
public:
    using ConnectionId = std::uint64_t;

    struct Events {
        // peer: the client's address and port as "127.0.0.1:40312".
        std::function<void(ConnectionId, const std::string& peer)> connected;
        // Whatever one read of the socket yielded; a message may arrive in several pieces, and
        // several messages in one.
        std::function<void(ConnectionId, std::string_view bytes)> received;
        std::function<void(ConnectionId)> disconnected;
    };

    virtual ~TcpServer() = default;

    // Starts listening on 127.0.0.1:port (0: any free port). False when the port cannot be had.
    virtual bool listen(std::uint16_t port, Events events) = 0;
    // The port listened on; 0 when not listening.
    virtual std::uint16_t port() const = 0;
    // Queues bytes for the connection; false when the connection is gone.
    virtual bool send(ConnectionId id, std::string_view bytes) = 0;
    // Drops the connection at once; no event follows for it.
    virtual void close(ConnectionId id) = 0;
};
