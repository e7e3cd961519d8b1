#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Reads the HTTP/1.x requests of one connection, one after the other, as the QQ bot posts its
// events. A body comes with a Content-Length or chunked (Node's http.request, which some bots
// post with, sends chunks when no length is set). Headers, chunk lines, trailers and the decoded
// body are bounded; after the first fault the reader takes nothing more, and the connection is
// answered with the fault's status and closed.
class HttpRequestReader {
public:
    static constexpr std::size_t kMaxHeaderBytes = 16 * 1024; // the head, and the trailers too
    static constexpr std::size_t kMaxBodyBytes = 1024 * 1024; // after the chunks are joined
    static constexpr std::size_t kMaxChunkLineBytes = 1024;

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
        std::string reason;       // what was wrong with it, for the log
        // A client waits for "100 Continue" before it sends the body.
        bool continueWanted = false;
    };

    void feed(std::string_view bytes, Output& out);
    bool failed() const { return m_failed; }
    std::size_t buffered() const { return m_buffer.size() + m_request.body.size(); }
    // Part of a request has been read, and the rest has not.
    bool midRequest() const { return m_stage != Stage::Head || !m_buffer.empty(); }

private:
    enum class Stage { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailers };

    // One step from the buffer's start; false to wait for bytes.
    bool step(Output& out);
    bool readHead(Output& out);
    bool readBody(Output& out);
    bool readChunkSize(Output& out);
    bool readChunkData();
    bool readChunkEnd(Output& out);
    bool readTrailer(Output& out);
    void finish(Output& out);
    bool fail(int status, std::string reason, Output& out);

    std::string m_buffer;
    Stage m_stage = Stage::Head;
    Request m_request;
    std::size_t m_remaining = 0; // of the body, or of the current chunk
    std::size_t m_trailerBytes = 0;
    bool m_failed = false;
};

// The answer's status line text ("204 No Content").
std::string httpStatusText(int status);
