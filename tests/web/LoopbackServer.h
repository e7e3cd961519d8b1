#pragma once

#include <httplib.h>

#include <functional>
#include <string>
#include <string_view>
#include <thread>

// An HTTP server on 127.0.0.1 with an ephemeral port, serving on a background thread for the
// lifetime of the object. Routes are registered before it starts listening.
class LoopbackServer {
public:
    explicit LoopbackServer(const std::function<void(httplib::Server&)>& routes);
    ~LoopbackServer();
    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" + path
    std::string url(std::string_view path) const;

private:
    httplib::Server m_server;
    int m_port = -1;
    std::thread m_thread;
};
