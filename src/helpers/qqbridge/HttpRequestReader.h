#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the HTTP/1.x requests of one connection, one after the other, as the QQ bot posts its
// events. Bodies need a Content-Length (every OneBot implementation sends one). Headers and
// bodies are bounded; after the first fault the reader takes nothing more, and the connection is
// answered with the fault's status and closed.
class HttpRequestReader {
public:
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024;
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024;

    struct Request {
        std::string method;
        std::string target;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        bool keepAlive = true;

        // The first header of that name, ignoring case; "" when absent.
        std::string header(std::string_view name) const;
        // The target without its query.
        std::string path() const;
    };

    struct Output {
        std::vector<Request> requests;
        std::optional<int> fault; // 400, 411, 413, 431 or 501
    };

    void feed(std::string_view bytes, Output& out);
    bool failed() const { return m_failed; }
    std::size_t buffered() const { return m_buffer.size(); }

private:
    // One request from the buffer's start; false to wait for bytes.
    bool readOne(Output& out);
    void fail(int status, Output& out);

    std::string m_buffer;
    bool m_failed = false;
};

// The answer's status line text ("204 No Content").
std::string httpStatusText(int status);
