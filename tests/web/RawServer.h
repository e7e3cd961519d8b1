#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A TCP listener on 127.0.0.1 (ephemeral port) that reads each request's header and answers
// with fixed bytes, for answers no HTTP server gives: nonsense, a header and then silence, or
// nothing at all. Connections stay open until the object dies unless closeAfterReply is set.
class RawServer {
public:
    // onReplied is called on the server thread after each reply, beforeReply once a request's
    // header has arrived and before it is answered.
    explicit RawServer(std::string reply, bool closeAfterReply = false, std::function<void()> onReplied = {},
                       std::function<void()> beforeReply = {});
    // A server that resets each connection (TCP RST) once the request's header has arrived.
    struct Resetting {};
    explicit RawServer(Resetting);
    ~RawServer();
    RawServer(const RawServer&) = delete;
    RawServer& operator=(const RawServer&) = delete;

    std::string url(std::string_view path = "/") const;

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort();

private:
    void serve();

    std::string m_reply;
    bool m_closeAfterReply;
    bool m_reset = false;
    std::function<void()> m_onReplied;
    std::function<void()> m_beforeReply;
    int m_listener = -1;
    int m_port = -1;
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::thread m_thread;
};
