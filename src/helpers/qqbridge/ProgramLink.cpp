#include "helpers/qqbridge/ProgramLink.h"

#include "text/TextUtil.h"

#include <QHostAddress>

#include <array>

namespace {

constexpr std::string_view kGreeting = "已经成功连接到服务器！";
constexpr std::array<std::string_view, 2> kCommands = {"获取群", "修改配置"};
constexpr std::size_t kMaxCommandBytes = 64;

} // namespace

ProgramLink::ProgramLink(std::uint16_t port, Log log, Command command, QObject* parent)
    : QObject(parent), m_port(port), m_log(std::move(log)), m_command(std::move(command))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ProgramLink::connectNow);
    connect(&m_socket, &QTcpSocket::connected, this, &ProgramLink::connectedToProgram);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ProgramLink::lost);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            lost();
        }
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &ProgramLink::readCommands);
}

// The socket goes last and still signals as it closes: nothing of this object may answer then.
ProgramLink::~ProgramLink()
{
    m_socket.disconnect(this);
    m_retry.stop();
}

void ProgramLink::start()
{
    connectNow();
}

void ProgramLink::connectNow()
{
    // Reset here, on the timer, never inside the socket's own signals: it is still at work there.
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_socket.abort();
    }
    m_socket.connectToHost(QHostAddress::LocalHost, m_port);
}

void ProgramLink::connectedToProgram()
{
    m_greeted = true;
    m_waitingSaid = false;
    m_commands.clear();
    write(std::string(kGreeting));
    m_log("已连接到雪貂的监控服务器（127.0.0.1:" + std::to_string(m_port) + "）");
    while (!m_queue.empty()) {
        write(m_queue.front());
        m_queue.pop_front();
    }
}

void ProgramLink::lost()
{
    if (m_greeted) {
        m_log("与雪貂的监控服务器断开了连接");
    }
    m_greeted = false;
    if (!m_waitingSaid) {
        m_waitingSaid = true;
        m_log("正在等待雪貂的监控服务器（127.0.0.1:" + std::to_string(m_port) +
              "），请在雪貂里打开QQ群监控……");
    }
    if (!m_retry.isActive()) {
        m_retry.start(kRetryMs);
    }
}

void ProgramLink::send(const std::string& text)
{
    if (m_greeted) {
        write(text);
        return;
    }
    if (m_queue.size() >= kMaxQueued) {
        if (!m_droppedSaid) {
            m_droppedSaid = true;
            m_log("雪貂长时间没有连接，待发消息超过 " + std::to_string(kMaxQueued) + " 条，更早的消息已丢弃");
        }
        m_queue.pop_front();
    }
    m_queue.push_back(text);
}

void ProgramLink::write(const std::string& text)
{
    const std::string bytes = TextUtil::utf8ToGbk(text);
    m_socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

void ProgramLink::readCommands()
{
    m_commands += m_socket.readAll().toStdString();
    static const std::array<std::string, 2> commands = {TextUtil::utf8ToGbk(kCommands[0]),
                                                        TextUtil::utf8ToGbk(kCommands[1])};
    while (!m_commands.empty()) {
        bool taken = false;
        bool partial = false;
        for (std::size_t i = 0; i < commands.size(); ++i) {
            if (m_commands.starts_with(commands[i])) {
                m_commands.erase(0, commands[i].size());
                m_command(kCommands[i]);
                taken = true;
                break;
            }
            partial = partial || std::string_view(commands[i]).starts_with(m_commands);
        }
        if (taken) {
            continue;
        }
        if (partial && m_commands.size() < kMaxCommandBytes) {
            return;
        }
        m_log("雪貂发来了无法识别的命令，已忽略");
        m_commands.clear();
    }
}
