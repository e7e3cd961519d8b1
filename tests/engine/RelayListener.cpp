/*
 * Serves one client at a time on a loopback socket from a background thread. The constructor has
 * the socket bound and listening before the thread starts, so a request sent right after
 * construction is queued rather than refused. That thread and callers of requestLines() share the
 * recorded lines under m_mutex.
 */
#include "RelayListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

RelayListener::RelayListener(std::string reply) : m_reply(std::move(reply))
{
    m_listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port; getsockname() below reads back which one.
    address.sin_port = 0;
    ::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 4);
    socklen_t length = sizeof address;
    ::getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.sin_port);
    m_thread = std::thread([this] { serve(); });
}

RelayListener::~RelayListener()
{
    ::shutdown(m_listener, SHUT_RDWR);
    ::close(m_listener);
    m_thread.join();
}

std::string RelayListener::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port) + "/";
}

std::vector<std::string> RelayListener::requestLines() const
{
    std::lock_guard lock(m_mutex);
    return m_lines;
}

void RelayListener::serve()
{
    for (;;) {
        const int client = ::accept(m_listener, nullptr, nullptr);
        // The destructor's shutdown makes accept() fail, which ends the thread so that join() can
        // return.
        if (client < 0)
            return;
        std::string request;
        char buffer[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            request.append(buffer, static_cast<std::size_t>(got));
        }
        // Recorded before the reply: a client that got its answer always finds its request here.
        {
            std::lock_guard lock(m_mutex);
            // Without any line break received, find() gives npos and substr() keeps all the bytes.
            m_lines.push_back(request.substr(0, request.find("\r\n")));
        }
        ::send(client, m_reply.data(), m_reply.size(), MSG_NOSIGNAL);
        ::close(client);
    }
}
