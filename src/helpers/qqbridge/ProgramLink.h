#pragma once

#include "sources/CoolqStream.h"

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

// The bridge's side of xuediao's monitoring server: connects to 127.0.0.1:port, answers the
// server's challenge with the key of the program's config folder, checks the server's answer in
// turn (a process that took the port without the key gets nothing), then writes records and
// replies as frames (CoolqStream), GBK.
//
// Every record keeps its number and stays here until the server has acknowledged it: written at
// once while the server is there, written again after a lost connection, so nothing the bot was
// told was received is lost while the bridge runs. While the program is away the bridge tries
// again every kRetryMs and keeps up to kMaxQueued records.
class ProgramLink : public QObject {
public:
    using Log = std::function<void(const std::string&)>;
    using Command = std::function<void(std::string_view)>;

    static constexpr int kRetryMs = 2000;
    // A server that has not welcomed the bridge by then is left (a process that only took the port).
    static constexpr int kHandshakeMs = 10000;
    static constexpr std::size_t kMaxQueued = 1000;

    ProgramLink(std::uint16_t port, std::filesystem::path configDir, Log log, Command command,
                QObject* parent = nullptr);
    ~ProgramLink() override;

    void start();
    // A record, UTF-8.
    void send(const std::string& record);
    // The group list the program asked for, UTF-8; dropped while the program is away (it asks again).
    void sendGroupList(const std::string& text);
    // The server proved itself and took this bridge.
    bool greeted() const { return m_state == State::Ready; }
    // Records the server has not acknowledged yet.
    std::size_t waiting() const { return m_queue.size(); }

private:
    enum class State { Away, AwaitingChallenge, AwaitingWelcome, Ready };
    struct Queued {
        std::uint64_t number;
        std::string bytes; // GBK
    };

    void connectNow();
    void connectedToProgram();
    void lost();
    void readFrames();
    void handle(const CoolqStream::Frame& frame);
    void answerChallenge(const std::string& nonce);
    void welcomed(const std::string& payload);
    void acknowledged(std::uint64_t number);
    void command(const std::string& bytes);
    // Leaves this connection; the next try comes after kRetryMs.
    void giveUp(const std::string& line);
    void write(CoolqStream::Type type, std::uint64_t number, std::string_view payload);

    std::uint16_t m_port;
    std::filesystem::path m_configDir;
    Log m_log;
    Command m_command;
    QTcpSocket m_socket;
    QTimer m_retry;
    QTimer m_handshake;
    CoolqStream m_stream;
    State m_state = State::Away;
    const std::string m_session; // tells the server which records it has seen from this bridge
    std::string m_key;
    std::string m_serverNonce;
    std::string m_nonce;
    std::deque<Queued> m_queue;
    std::uint64_t m_next = 1;
    bool m_resetting = false;
    bool m_waitingSaid = false;
    bool m_keySaid = false;
    bool m_droppedSaid = false;
};
