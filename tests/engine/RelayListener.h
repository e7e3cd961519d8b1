#pragma once

#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A loopback listener standing in for the relay: it records each request line and answers 200.
// The relay's request target carries a second "?" that the fake-service HTTP server refuses, so
// the report is checked against this plain listener.
class RelayListener {
public:
    RelayListener();
    ~RelayListener();
    RelayListener(const RelayListener&) = delete;
    RelayListener& operator=(const RelayListener&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;
    // Request lines such as "GET /x?y HTTP/1.1", once their request was answered.
    std::vector<std::string> requestLines() const;

private:
    void serve();

    int m_listener = -1;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
    std::thread m_thread;
};
