#pragma once

#include <httplib.h>

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// One request as a fake service saw it.
struct RecordedRequest {
    std::string method;
    std::string path;
    std::string target; // path and query as the request line had them, still encoded
    std::string body;
    std::multimap<std::string, std::string> headers; // names as sent
    std::multimap<std::string, std::string> params;  // query and form values, decoded

    // The first header of that name, ignoring case; "" when absent.
    std::string header(std::string_view name) const;
    std::string param(std::string_view name) const;
};

// An HTTP server on 127.0.0.1 with an ephemeral port, serving on its own thread, recording every
// request it answers. Register handlers on server() before start().
class FakeServer {
public:
    FakeServer();
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    httplib::Server& server() { return m_server; }
    // Binds and starts serving; false when no port could be had.
    bool start();
    // The same on a given port, as a service restarted where its clients expect it.
    bool startOn(int port);
    void stop();

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>"
    std::string baseUrl() const;

    std::vector<RecordedRequest> requests() const;
    // How many requests were made to exactly this path.
    std::size_t count(std::string_view path) const;
    void clearRequests();
    // From now on only the newest n requests are kept, so that a long run's memory stays flat;
    // requests() and count() then tell of those. 0 keeps every request (the default).
    void keepLast(std::size_t n);

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    mutable std::mutex m_mutex;
    std::vector<RecordedRequest> m_requests;
    std::size_t m_keep = 0;
};
