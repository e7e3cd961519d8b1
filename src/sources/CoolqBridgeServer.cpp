#include "sources/CoolqBridgeServer.h"

#include "settings/FastGbk.h"
#include "settings/FileUtil.h"
#include "sources/CoolqLink.h"
#include "sources/MonitorRecord.h"
#include "sources/MonitoredDeal.h"
#include "text/Crypto.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <optional>

namespace {

using Type = CoolqStream::Type;

constexpr const char* kNotConnected = "请先登录酷Q！";
constexpr const char* kNoGroups =
    "获取0个QQ群！\r\n如果当前登录的酷Q已经加入了采集群，请点击【选群】重新获取！";
constexpr std::size_t kStartBytes = 16;

// Whether bytes are GBK (GB18030) text through and through.
bool validGbk(std::string_view bytes)
{
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char lead = byte(i);
        if (lead < 0x80) {
            ++i;
            continue;
        }
        if (lead == 0x80 || lead == 0xFF || i + 1 >= bytes.size()) {
            return false;
        }
        const unsigned char second = byte(i + 1);
        if (second >= 0x30 && second <= 0x39) {
            if (i + 3 >= bytes.size() || byte(i + 2) < 0x81 || byte(i + 2) == 0xFF || byte(i + 3) < 0x30 ||
                byte(i + 3) > 0x39) {
                return false;
            }
            i += 4;
        } else if (second < 0x40 || second == 0x7F || second == 0xFF) {
            return false;
        } else {
            i += 2;
        }
    }
    return true;
}

// A browser's request (or any other HTTP client's): a method name, then a space.
bool looksLikeWebRequest(std::string_view start)
{
    std::size_t letters = 0;
    while (letters < start.size() && start[letters] >= 'A' && start[letters] <= 'Z') {
        ++letters;
    }
    return letters >= 2 && (letters == start.size() || start[letters] == ' ');
}

std::string from(const std::string& peer)
{
    return "（来自 " + peer + "）！";
}

} // namespace

CoolqBridgeServer::CoolqBridgeServer(Deps deps) : m_deps(std::move(deps)) {}

CoolqBridgeServer::~CoolqBridgeServer() = default;

void CoolqBridgeServer::setView(View view)
{
    m_view = std::move(view);
}

bool CoolqBridgeServer::start(std::uint16_t port)
{
    const std::optional<std::string> key = CoolqLink::ensureKey(m_deps.configDir);
    if (!key) {
        m_deps.log.add("监控服务器无法写入连接密钥 config/" + std::string(CoolqLink::kKeyFile) +
                       "，QQ群监控不可用！");
        return false;
    }
    m_key = *key;
    const auto read = [this](const char* file) {
        return FileUtil::readFile(m_deps.configDir / file).value_or(std::string{});
    };
    m_filters = MonitorFilters::fromFiles(read("qun.qz"), read("qq.qz"));

    TcpServer::Events events;
    events.connected = [this](TcpServer::ConnectionId id, const std::string& peer) { onConnected(id, peer); };
    events.received = [this](TcpServer::ConnectionId id, std::string_view bytes) { onReceived(id, bytes); };
    events.disconnected = [this](TcpServer::ConnectionId id) { onDisconnected(id); };
    if (!m_deps.tcp.listen(port, std::move(events))) {
        m_deps.log.add("监控服务器无法使用端口 " + std::to_string(port) + "，QQ群监控不可用！");
        return false;
    }
    return true;
}

std::uint16_t CoolqBridgeServer::port() const
{
    return m_deps.tcp.port();
}

bool CoolqBridgeServer::connected() const
{
    return !m_bridges.empty();
}

void CoolqBridgeServer::onConnected(TcpServer::ConnectionId id, const std::string& peer)
{
    m_retired.clear();
    if (m_pending.size() >= kMaxPending) {
        // The oldest has had the longest to prove itself; a bridge proves itself at once.
        const TcpServer::ConnectionId oldest = m_pending.front();
        refuse(oldest, Refusal::Crowded,
               "监控服务器等待验证的连接过多（" + std::to_string(kMaxPending) + " 个），最早的一个已关闭" +
                   from(m_connections[oldest].peer));
    }
    Connection& connection = m_connections[id];
    connection.peer = peer;
    connection.nonce = Crypto::randomHex(CoolqLink::kNonceBytes);
    connection.deadline = m_deps.createTimer();
    connection.deadline->onTick([this, id] { onDeadline(id); });
    connection.deadline->setPeriod(kAuthDeadlineMs);
    m_pending.push_back(id);
    m_deps.tcp.send(id, CoolqStream::encode(Type::Hello, 0, connection.nonce));
}

void CoolqBridgeServer::onReceived(TcpServer::ConnectionId id, std::string_view bytes)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    Connection& connection = it->second;
    if (connection.start.size() < kStartBytes) {
        connection.start.append(bytes.substr(0, kStartBytes - connection.start.size()));
    }
    std::vector<CoolqStream::Frame> frames;
    connection.stream.feed(bytes, frames);
    const CoolqStream::Fault fault = connection.stream.fault();
    for (const CoolqStream::Frame& frame : frames) {
        if (!handleFrame(id, frame)) {
            return;
        }
    }
    const auto still = m_connections.find(id);
    if (fault == CoolqStream::Fault::None || still == m_connections.end()) {
        return;
    }
    const std::string peer = still->second.peer;
    if (!still->second.proven && looksLikeWebRequest(still->second.start)) {
        refuse(id, Refusal::WebRequest,
               "监控服务器拒绝了一个网页请求，只接受QQ机器人桥接程序的连接" + from(peer));
    } else if (fault == CoolqStream::Fault::TooLong) {
        refuse(id, Refusal::Garbage,
               "监控服务器收到一条超过 " + std::to_string(CoolqStream::kMaxPayloadBytes / 1024) +
                   " KB 的数据，已断开连接" + from(peer));
    } else {
        refuse(id, Refusal::Garbage, "监控服务器收到无法识别的数据，已断开连接" + from(peer));
    }
}

bool CoolqBridgeServer::handleFrame(TcpServer::ConnectionId id, const CoolqStream::Frame& frame)
{
    // A handler may show a dialog, and the connection may go meanwhile.
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return false;
    }
    if (!it->second.proven) {
        if (frame.type != Type::Auth) {
            refuse(id, Refusal::Unproven,
                   "监控服务器拒绝了一个没有验证就发来数据的连接" + from(it->second.peer));
            return false;
        }
        return prove(id, frame);
    }
    switch (frame.type) {
    case Type::Record:
        takeRecord(id, frame);
        return true;
    case Type::Groups:
        if (!validGbk(frame.payload)) {
            m_deps.log.add("监控服务器收到一条不是GBK编码的数据，已丢弃" + from(it->second.peer));
            return true;
        }
        handleGroupList(FastGbk::toUtf8(frame.payload));
        return true;
    default:
        refuse(id, Refusal::Garbage, "监控服务器收到无法识别的数据，已断开连接" + from(it->second.peer));
        return false;
    }
}

bool CoolqBridgeServer::prove(TcpServer::ConnectionId id, const CoolqStream::Frame& frame)
{
    Connection& connection = m_connections.at(id);
    const std::optional<CoolqLink::Auth> auth = CoolqLink::parseAuth(frame.payload);
    if (!auth || !Crypto::sameSecret(auth->proof, CoolqLink::bridgeProof(m_key, connection.nonce, auth->nonce,
                                                                         auth->session))) {
        refuse(id, Refusal::BadProof,
               "监控服务器拒绝了一个没有通过验证的连接（密钥 config/" + std::string(CoolqLink::kKeyFile) +
                   " 不符）" + from(connection.peer));
        return false;
    }
    connection.proven = true;
    connection.session = auth->session;
    connection.deadline->setPeriod(0);
    std::erase(m_pending, id);
    m_said.clear();
    if (m_bridges.size() >= kMaxBridges) {
        // A bridge that went away without a word is the oldest.
        const TcpServer::ConnectionId oldest = m_bridges.front();
        m_deps.tcp.close(oldest);
        forget(oldest);
    }
    m_bridges.push_back(id);
    const std::uint64_t last = taken(connection.session);
    m_deps.tcp.send(
        id, CoolqStream::encode(Type::Welcome, 0,
                                CoolqLink::serverProof(m_key, connection.nonce, auth->nonce, auth->session) +
                                    " " + std::to_string(last)));
    m_deps.statusLine.setCoolqConnected(true);
    return true;
}

void CoolqBridgeServer::takeRecord(TcpServer::ConnectionId id, const CoolqStream::Frame& frame)
{
    const Connection& connection = m_connections.at(id);
    const std::string peer = connection.peer;
    std::uint64_t& last = taken(connection.session);
    // Sent again after a lost connection: taken before, only its acknowledgement went missing.
    const bool fresh = frame.number > last;
    if (fresh) {
        last = frame.number;
    }
    m_deps.tcp.send(id, CoolqStream::encode(Type::Ack, frame.number, {}));
    if (!fresh) {
        return;
    }
    if (!validGbk(frame.payload)) {
        m_deps.log.add("监控服务器收到一条不是GBK编码的数据，已丢弃" + from(peer));
        return;
    }
    handleRecord(FastGbk::toUtf8(frame.payload));
}

void CoolqBridgeServer::onDeadline(TcpServer::ConnectionId id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    refuse(id, Refusal::Silent,
           "监控服务器关闭了一个 " + std::to_string(kAuthDeadlineMs / 1000) + " 秒内没有通过验证的连接" +
               from(it->second.peer));
}

void CoolqBridgeServer::refuse(TcpServer::ConnectionId id, Refusal why, const std::string& line)
{
    if (m_said.insert(why).second) {
        m_deps.log.add(line);
    }
    drop(id);
}

void CoolqBridgeServer::drop(TcpServer::ConnectionId id)
{
    m_deps.tcp.close(id);
    forget(id);
}

void CoolqBridgeServer::onDisconnected(TcpServer::ConnectionId id)
{
    forget(id);
}

void CoolqBridgeServer::forget(TcpServer::ConnectionId id)
{
    const bool wasConnected = connected();
    std::erase(m_pending, id);
    std::erase(m_bridges, id);
    if (const auto it = m_connections.find(id); it != m_connections.end()) {
        // Its deadline may be what is ticking now: it goes later, outside its own tick.
        it->second.deadline->setPeriod(0);
        m_retired.push_back(std::move(it->second.deadline));
        m_connections.erase(it);
    }
    if (wasConnected && !connected()) {
        m_deps.statusLine.setCoolqConnected(false);
    }
}

std::uint64_t& CoolqBridgeServer::taken(const std::string& session)
{
    auto it = std::find_if(m_sessions.begin(), m_sessions.end(),
                           [&](const auto& entry) { return entry.first == session; });
    if (it == m_sessions.end()) {
        if (m_sessions.size() >= kRememberedSessions) {
            m_sessions.erase(m_sessions.begin());
        }
        m_sessions.emplace_back(session, 0);
        return m_sessions.back().second;
    }
    std::rotate(it, it + 1, m_sessions.end());
    return m_sessions.back().second;
}

void CoolqBridgeServer::send(std::string_view command)
{
    if (!m_bridges.empty()) {
        m_deps.tcp.send(m_bridges.back(),
                        CoolqStream::encode(Type::Command, 0, TextUtil::utf8ToGbk(command)));
    }
}

void CoolqBridgeServer::chooseGroups()
{
    if (!connected()) {
        m_deps.dialog.ask(kNotConnected);
        return;
    }
    send(kAskGroups);
}

void CoolqBridgeServer::handleGroupList(std::string_view text)
{
    const auto settings = m_deps.settings.snapshot();
    const std::vector<GroupChoice::Item> items = GroupChoice::items(text, settings->编辑框_监控的群);
    if (items.empty()) {
        m_deps.dialog.ask(kNoGroups);
        return;
    }
    if (m_view.showChoice) {
        m_view.showChoice(items);
    }
}

void CoolqBridgeServer::confirmChoice(const std::vector<std::string>& tickedItems)
{
    const std::string groups = GroupChoice::join(tickedItems);
    if (groups.empty()) {
        return;
    }
    m_deps.settings.update([&](Settings& s) { s.编辑框_监控的群 = groups; });
    if (m_view.settingsChanged) {
        m_view.settingsChanged();
    }
}

void CoolqBridgeServer::applySettings()
{
    const auto settings = m_deps.settings.snapshot();
    const std::string senders = TextUtil::utf8ToGbk(settings->编辑框_监控的QQ);
    const std::string groups = TextUtil::utf8ToGbk(settings->编辑框_监控的群);
    writeOption("qq.qz", senders);
    writeOption("qun.qz", groups);
    m_filters = MonitorFilters::fromFiles(groups, senders);
    send(kReloadFilters);
}

bool CoolqBridgeServer::writeOption(std::string_view file, std::string_view bytes)
{
    if (FileUtil::writeFileAtomic(m_deps.configDir / file, bytes)) {
        return true;
    }
    m_deps.log.add("监控设置写入失败：config/" + std::string(file));
    return false;
}

void CoolqBridgeServer::handleRecord(std::string_view text)
{
    const MonitorRecord record = MonitorRecord::parse(text);
    if (!m_filters.accepts(record.group, record.sender)) {
        // The bridge read its lists before the last change reached it.
        m_deps.log.add("监控服务器丢弃了一条不在监控范围内的消息（群 " + record.group + "，QQ " +
                       record.sender + "）");
        return;
    }
    const std::optional<MonitoredDeal> deal = MonitoredDeal::fromRecord(record, *m_deps.settings.snapshot());
    if (!deal) {
        return;
    }
    if (deal->priority) {
        m_deps.pool.insertPriority(deal->images, deal->text, deal->source, deal->kind);
    } else {
        m_deps.pool.append(deal->images, deal->text, deal->source, deal->kind);
    }
    m_deps.log.add("收到一条来自监控Q群：" + record.group + "，由QQ号：" + record.sender + " 发送的数据！");
}
