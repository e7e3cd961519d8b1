#pragma once

#include <QObject>
#include <QTcpSocket>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>

// The bridge's side of xuediao's monitoring server: connects to 127.0.0.1:port, greets, and
// writes each record or reply whole, GBK. While the program is away it tries again every
// kRetryMs and keeps up to kMaxQueued messages for when it is back. Commands from the program
// ("获取群", "修改配置") arrive without framing and are cut apart here.
class ProgramLink : public QObject {
public:
    using Log = std::function<void(const std::string&)>;
    using Command = std::function<void(std::string_view)>;

    static constexpr int kRetryMs = 2000;
    static constexpr std::size_t kMaxQueued = 1000;

    ProgramLink(std::uint16_t port, Log log, Command command, QObject* parent = nullptr);
    ~ProgramLink() override;

    void start();
    // UTF-8 text, sent as one write.
    void send(const std::string& text);
    bool greeted() const { return m_greeted; }

private:
    void connectNow();
    void connectedToProgram();
    void lost();
    void readCommands();
    void write(const std::string& text);

    std::uint16_t m_port;
    Log m_log;
    Command m_command;
    QTcpSocket m_socket;
    QTimer m_retry;
    std::deque<std::string> m_queue;
    std::string m_commands; // GBK bytes not yet taken as a command
    bool m_greeted = false;
    bool m_waitingSaid = false;
    bool m_droppedSaid = false;
};
