#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback listener standing in for the relay: it records each request line, then sends its
// reply and hangs up. The relay's request target carries a second "?" that the fake-service HTTP
// server refuses, so the report is checked against this plain listener.
class RelayListener {
public:
    static constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok";

    // reply: the bytes sent back; empty hangs up without an answer.
    explicit RelayListener(std::string reply = kOk);
    ~RelayListener();
    RelayListener(const RelayListener&) = delete;
    RelayListener& operator=(const RelayListener&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;
    // Request lines such as "GET /x?y HTTP/1.1", recorded before their reply went out.
    std::vector<std::string> requestLines() const;

private:
    void serve();

    std::string m_reply;
    int m_listener = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};
