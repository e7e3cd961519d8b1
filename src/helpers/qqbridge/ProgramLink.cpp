#include "helpers/qqbridge/ProgramLink.h"

#include "sources/CoolqLink.h"
#include "text/Crypto.h"
#include "text/TextUtil.h"

#include <QHostAddress>

#include <array>
#include <charconv>

namespace {

using Type = CoolqStream::Type;

constexpr std::array<std::string_view, 2> kCommands = {"获取群", "修改配置"};
constexpr std::size_t kSessionBytes = 16;

} // namespace

ProgramLink::ProgramLink(std::uint16_t port, std::filesystem::path configDir, Log log, Command command,
                         QObject* parent)
    : QObject(parent), m_port(port), m_configDir(std::move(configDir)), m_log(std::move(log)),
      m_command(std::move(command)), m_session(Crypto::randomHex(kSessionBytes))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &ProgramLink::connectNow);
    m_handshake.setSingleShot(true);
    connect(&m_handshake, &QTimer::timeout, this, [this] {
        if (m_state == State::AwaitingChallenge || m_state == State::AwaitingWelcome) {
            giveUp("127.0.0.1:" + std::to_string(m_port) + " 上的程序没有回应，稍后重新连接");
        }
    });
    connect(&m_socket, &QTcpSocket::connected, this, &ProgramLink::connectedToProgram);
    connect(&m_socket, &QTcpSocket::disconnected, this, &ProgramLink::lost);
    connect(&m_socket, &QTcpSocket::errorOccurred, this, [this] {
        if (m_socket.state() != QAbstractSocket::ConnectedState) {
            lost();
        }
    });
    connect(&m_socket, &QTcpSocket::readyRead, this, &ProgramLink::readFrames);
}

// The socket goes last and still signals as it closes: nothing of this object may answer then.
ProgramLink::~ProgramLink()
{
    m_socket.disconnect(this);
    m_retry.stop();
    m_handshake.stop();
}

void ProgramLink::start()
{
    connectNow();
}

void ProgramLink::connectNow()
{
    // Reset here, on the timer, never inside the socket's own signals: it is still at work there.
    if (m_socket.state() != QAbstractSocket::UnconnectedState) {
        m_resetting = true;
        m_socket.abort();
        m_resetting = false;
    }
    m_state = State::Away;
    m_socket.connectToHost(QHostAddress::LocalHost, m_port);
}

void ProgramLink::connectedToProgram()
{
    m_stream = CoolqStream{};
    m_state = State::AwaitingChallenge;
    m_handshake.start(kHandshakeMs);
}

void ProgramLink::lost()
{
    if (m_resetting) {
        return;
    }
    if (m_state == State::Ready) {
        m_log("与雪貂的监控服务器断开了连接" +
              (m_queue.empty() ? std::string{}
                               : "，" + std::to_string(m_queue.size()) + " 条消息等重新连接后再发"));
    }
    m_state = State::Away;
    if (!m_waitingSaid) {
        m_waitingSaid = true;
        m_log("正在等待雪貂的监控服务器（127.0.0.1:" + std::to_string(m_port) +
              "），请在雪貂里打开QQ群监控……");
    }
    if (!m_retry.isActive()) {
        m_retry.start(kRetryMs);
    }
}

void ProgramLink::giveUp(const std::string& line)
{
    if (!line.empty()) {
        m_log(line);
    }
    m_state = State::Away;
    m_retry.start(kRetryMs);
}

void ProgramLink::readFrames()
{
    std::vector<CoolqStream::Frame> frames;
    m_stream.feed(m_socket.readAll().toStdString(), frames);
    for (const CoolqStream::Frame& frame : frames) {
        if (m_state == State::Away) {
            return; // given up on this connection
        }
        handle(frame);
    }
    if (m_stream.fault() != CoolqStream::Fault::None && m_state != State::Away) {
        giveUp("雪貂的监控服务器发来了无法识别的数据，稍后重新连接");
    }
}

void ProgramLink::handle(const CoolqStream::Frame& frame)
{
    if (frame.type == Type::Hello && m_state == State::AwaitingChallenge) {
        answerChallenge(frame.payload);
    } else if (frame.type == Type::Welcome && m_state == State::AwaitingWelcome) {
        welcomed(frame.payload);
    } else if (frame.type == Type::Ack && m_state == State::Ready) {
        acknowledged(frame.number);
    } else if (frame.type == Type::Command && m_state == State::Ready) {
        command(frame.payload);
    } else {
        giveUp("雪貂的监控服务器发来了无法识别的数据，稍后重新连接");
    }
}

void ProgramLink::answerChallenge(const std::string& nonce)
{
    // Read on every connection: the program may have made a new key since.
    const std::optional<std::string> key = CoolqLink::readKey(m_configDir);
    if (!key) {
        giveUp(m_keySaid ? std::string{}
                         : "找不到雪貂的连接密钥 " + (m_configDir / CoolqLink::kKeyFile).string() +
                               "（雪貂打开QQ群监控时会生成它），稍后重试");
        m_keySaid = true;
        return;
    }
    m_keySaid = false;
    m_key = *key;
    m_serverNonce = nonce;
    m_nonce = Crypto::randomHex(CoolqLink::kNonceBytes);
    const std::string proof = CoolqLink::bridgeProof(m_key, m_serverNonce, m_nonce, m_session);
    write(Type::Auth, 0, CoolqLink::authPayload({m_session, m_nonce, proof}));
    m_state = State::AwaitingWelcome;
}

void ProgramLink::welcomed(const std::string& payload)
{
    const std::size_t space = payload.find(' ');
    const std::string proof = payload.substr(0, space);
    std::uint64_t taken = 0;
    const std::string_view last =
        space == std::string::npos ? std::string_view{} : std::string_view(payload).substr(space + 1);
    const auto [end, ec] = std::from_chars(last.data(), last.data() + last.size(), taken);
    if (!Crypto::sameSecret(proof, CoolqLink::serverProof(m_key, m_serverNonce, m_nonce, m_session)) ||
        ec != std::errc() || end != last.data() + last.size()) {
        giveUp("127.0.0.1:" + std::to_string(m_port) +
               " 上的程序不知道雪貂的连接密钥，不是雪貂的监控服务器，稍后重试");
        return;
    }
    m_state = State::Ready;
    m_waitingSaid = false;
    m_droppedSaid = false;
    m_log("已连接到雪貂的监控服务器（127.0.0.1:" + std::to_string(m_port) + "）");
    acknowledged(taken);
    for (const Queued& record : m_queue) {
        write(Type::Record, record.number, record.bytes);
    }
}

void ProgramLink::acknowledged(std::uint64_t number)
{
    while (!m_queue.empty() && m_queue.front().number <= number) {
        m_queue.pop_front();
    }
}

void ProgramLink::command(const std::string& bytes)
{
    for (const std::string_view known : kCommands) {
        if (bytes == TextUtil::utf8ToGbk(known)) {
            m_command(known);
            return;
        }
    }
    m_log("雪貂发来了无法识别的命令，已忽略");
}

void ProgramLink::send(const std::string& record)
{
    if (m_queue.size() >= kMaxQueued) {
        if (!m_droppedSaid) {
            m_droppedSaid = true;
            m_log("雪貂长时间没有连接，待发消息超过 " + std::to_string(kMaxQueued) + " 条，更早的消息已丢弃");
        }
        m_queue.pop_front();
    }
    m_queue.push_back({m_next++, TextUtil::utf8ToGbk(record)});
    if (m_state == State::Ready) {
        write(Type::Record, m_queue.back().number, m_queue.back().bytes);
    }
}

void ProgramLink::sendGroupList(const std::string& text)
{
    if (m_state == State::Ready) {
        write(Type::Groups, 0, TextUtil::utf8ToGbk(text));
    }
}

void ProgramLink::write(Type type, std::uint64_t number, std::string_view payload)
{
    const std::string frame = CoolqStream::encode(type, number, payload);
    m_socket.write(frame.data(), static_cast<qint64>(frame.size()));
}
