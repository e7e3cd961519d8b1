#include "fakes/FakeServer.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <memory>

namespace {

bool equalsIgnoreCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

std::string RecordedRequest::header(std::string_view name) const
{
    for (const auto& [key, value] : headers) {
        if (equalsIgnoreCase(key, name)) {
            return value;
        }
    }
    return {};
}

std::string RecordedRequest::param(std::string_view name) const
{
    const auto it = params.find(std::string(name));
    return it == params.end() ? std::string{} : it->second;
}

FakeServer::FakeServer()
{
    // Recorded once the request has been routed, when its body and form values have been read, and
    // before the answer goes out: a client that got its answer always finds its request.
    m_server.set_post_routing_handler([this](const httplib::Request& req, httplib::Response&) {
        RecordedRequest rec;
        rec.method = req.method;
        rec.path = req.path;
        rec.target = req.target;
        rec.body = req.body;
        rec.headers.insert(req.headers.begin(), req.headers.end());
        rec.params.insert(req.params.begin(), req.params.end());
        std::lock_guard lock(m_mutex);
        m_requests.push_back(std::move(rec));
        if (m_keep > 0 && m_requests.size() > 2 * m_keep) {
            // Dropped in batches: the log costs no more than a copy of it per m_keep requests.
            m_requests.erase(m_requests.begin(), m_requests.end() - static_cast<std::ptrdiff_t>(m_keep));
        }
    });
}

FakeServer::~FakeServer()
{
    stop();
}

bool FakeServer::start()
{
    return startOn(0);
}

bool FakeServer::startOn(int port)
{
    m_port = port == 0 ? m_server.bind_to_any_port("127.0.0.1")
                       : (m_server.bind_to_port("127.0.0.1", port) ? port : 0);
    if (m_port <= 0) {
        return false;
    }
    // The socket already listens after the bind, so early clients queue until the loop runs.
    auto finished = std::make_shared<std::atomic<bool>>(false);
    m_thread = std::thread([this, finished] {
        m_server.listen_after_bind();
        *finished = true;
    });
    // A stop() before the loop runs would be lost and leave the thread serving for ever.
    while (!m_server.is_running() && !*finished) {
        std::this_thread::yield();
    }
    return true;
}

void FakeServer::stop()
{
    if (m_thread.joinable()) {
        m_server.stop();
        m_thread.join();
    }
}

std::string FakeServer::baseUrl() const
{
    return "http://127.0.0.1:" + std::to_string(m_port);
}

std::vector<RecordedRequest> FakeServer::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_requests;
}

std::size_t FakeServer::count(std::string_view path) const
{
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_requests.begin(), m_requests.end(),
                                                  [&](const RecordedRequest& r) { return r.path == path; }));
}

void FakeServer::keepLast(std::size_t n)
{
    std::lock_guard lock(m_mutex);
    m_keep = n;
}

void FakeServer::clearRequests()
{
    std::lock_guard lock(m_mutex);
    m_requests.clear();
}
