#include "web/LoopbackServer.h"

#include <stdexcept>

LoopbackServer::LoopbackServer(const std::function<void(httplib::Server&)>& routes)
{
    routes(m_server);
    m_port = m_server.bind_to_any_port("127.0.0.1");
    if (m_port <= 0) {
        throw std::runtime_error("LoopbackServer: cannot bind to 127.0.0.1");
    }
    m_thread = std::thread([this] { m_server.listen_after_bind(); });
    // stop() only reaches a server that is already running.
    while (!m_server.is_running()) {
        std::this_thread::yield();
    }
}

LoopbackServer::~LoopbackServer()
{
    m_server.stop();
    m_thread.join();
}

std::string LoopbackServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}
