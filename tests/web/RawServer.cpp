#include "web/RawServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace {

// A socket bound to 127.0.0.1 on a free port; returns the descriptor and stores the port.
int boundSocket(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        throw std::runtime_error("RawServer: cannot bind to 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

void readRequestHead(int client)
{
    std::string seen;
    char buffer[4096];
    while (seen.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
        if (n <= 0) {
            return;
        }
        seen.append(buffer, static_cast<std::size_t>(n));
    }
}

} // namespace

RawServer::RawServer(std::string reply, bool closeAfterReply, std::function<void()> onReplied,
                     std::function<void()> beforeReply)
    : m_reply(std::move(reply)), m_closeAfterReply(closeAfterReply), m_onReplied(std::move(onReplied)),
      m_beforeReply(std::move(beforeReply))
{
    m_listener = boundSocket(m_port);
    if (::listen(m_listener, 8) != 0) {
        throw std::runtime_error("RawServer: cannot listen");
    }
    m_thread = std::thread([this] { serve(); });
}

RawServer::RawServer(Resetting) : m_closeAfterReply(true), m_reset(true)
{
    m_listener = boundSocket(m_port);
    if (::listen(m_listener, 8) != 0) {
        throw std::runtime_error("RawServer: cannot listen");
    }
    m_thread = std::thread([this] { serve(); });
}

RawServer::~RawServer()
{
    ::shutdown(m_listener, SHUT_RDWR);
    {
        const std::lock_guard lock(m_mutex);
        for (const int client : m_clients) {
            ::shutdown(client, SHUT_RDWR);
        }
    }
    m_thread.join();
    ::close(m_listener);
    for (const int client : m_clients) {
        ::close(client);
    }
}

std::string RawServer::url(std::string_view path) const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
}

int RawServer::closedPort()
{
    int port = -1;
    ::close(boundSocket(port));
    return port;
}

void RawServer::serve()
{
    for (;;) {
        const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            return;
        }
        readRequestHead(client);
        if (m_reset) {
            // Closing with a zero linger time sends RST instead of FIN.
            const linger abort{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            ::close(client);
            continue;
        }
        {
            const std::lock_guard lock(m_mutex);
            m_clients.push_back(client);
        }
        if (m_beforeReply) {
            m_beforeReply();
        }
        ::send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        if (m_closeAfterReply) {
            ::shutdown(client, SHUT_RDWR);
        }
        if (m_onReplied) {
            m_onReplied();
        }
    }
}
