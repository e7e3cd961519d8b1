#include "sources/CoolqBridgeServer.h"

#include "settings/FileUtil.h"
#include "sources/MonitorRecord.h"
#include "sources/MonitoredDeal.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <utility>

namespace {

constexpr const char* kNotConnected = "请先登录酷Q！";
constexpr const char* kNoGroups =
    "获取0个QQ群！\r\n如果当前登录的酷Q已经加入了采集群，请点击【选群】重新获取！";

std::string problemText(CoolqStream::Problem problem)
{
    switch (problem) {
    case CoolqStream::Problem::Garbage:
        return "监控服务器收到无法识别的数据，已丢弃";
    case CoolqStream::Problem::TooLong:
        return "监控服务器收到一条超过 " + std::to_string(CoolqStream::kMaxMessageBytes / 1024) +
               " KB 的数据，已丢弃";
    case CoolqStream::Problem::BadEncoding:
        return "监控服务器收到一条不是GBK编码的数据，已丢弃";
    }
    return {};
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
    return !m_greeters.empty();
}

void CoolqBridgeServer::onConnected(TcpServer::ConnectionId id, const std::string& peer)
{
    if (m_connections.size() >= kMaxConnections) {
        m_deps.tcp.close(id);
        if (!m_refusing) {
            m_refusing = true;
            m_deps.log.add("监控服务器的连接已达上限（" + std::to_string(kMaxConnections) +
                           " 个），新的连接被拒绝！");
        }
        return;
    }
    Connection& connection = m_connections[id];
    connection.peer = peer;
    connection.quiet = m_deps.createTimer();
    connection.quiet->onTick([this, id] { onQuiet(id); });
}

void CoolqBridgeServer::onReceived(TcpServer::ConnectionId id, std::string_view bytes)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    CoolqStream::Output out;
    it->second.stream.feed(bytes, out);
    // Counted from the last bytes: a message still open is complete once its sender is quiet.
    it->second.quiet->setPeriod(it->second.stream.pending() ? kQuietMs : 0);
    handle(id, it->second.peer, out);
}

void CoolqBridgeServer::onQuiet(TcpServer::ConnectionId id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    it->second.quiet->setPeriod(0);
    CoolqStream::Output out;
    it->second.stream.flush(out);
    handle(id, it->second.peer, out);
}

void CoolqBridgeServer::onDisconnected(TcpServer::ConnectionId id)
{
    const auto it = m_connections.find(id);
    if (it == m_connections.end()) {
        return;
    }
    CoolqStream::Output out;
    it->second.stream.flush(out);
    const std::string peer = it->second.peer;
    m_connections.erase(it);
    if (m_connections.size() < kMaxConnections) {
        m_refusing = false;
    }
    forget(id);
    // What the client sent last is handled, even though it has gone.
    handle(id, peer, out);
}

// The peer is a copy: a handler may show a dialog, and the connection may go meanwhile.
void CoolqBridgeServer::handle(TcpServer::ConnectionId id, std::string peer, const CoolqStream::Output& out)
{
    for (const CoolqStream::Problem problem : out.problems) {
        m_deps.log.add(problemText(problem) + "（来自 " + peer + "）！");
    }
    for (const CoolqStream::Message& message : out.messages) {
        switch (message.kind) {
        case CoolqStream::Kind::Greeting:
            greeted(id);
            break;
        case CoolqStream::Kind::GroupList:
            handleGroupList(message.text);
            break;
        case CoolqStream::Kind::Record:
            handleRecord(message.text);
            break;
        }
    }
}

void CoolqBridgeServer::greeted(TcpServer::ConnectionId id)
{
    if (!m_connections.contains(id)) {
        return; // it greeted and left in the same breath
    }
    std::erase(m_greeters, id);
    m_greeters.push_back(id);
    m_deps.statusLine.setCoolqConnected(true);
}

void CoolqBridgeServer::forget(TcpServer::ConnectionId id)
{
    const bool wasConnected = connected();
    std::erase(m_greeters, id);
    if (wasConnected && !connected()) {
        m_deps.statusLine.setCoolqConnected(false);
    }
}

void CoolqBridgeServer::send(std::string_view command)
{
    if (!m_greeters.empty()) {
        m_deps.tcp.send(m_greeters.back(), TextUtil::utf8ToGbk(command));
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
    writeOption("qq.qz", settings->编辑框_监控的QQ);
    writeOption("qun.qz", settings->编辑框_监控的群);
    send(kReloadFilters);
}

bool CoolqBridgeServer::writeOption(std::string_view file, std::string_view text)
{
    if (FileUtil::writeFileAtomic(m_deps.configDir / file, TextUtil::utf8ToGbk(text))) {
        return true;
    }
    m_deps.log.add("监控设置写入失败：config/" + std::string(file));
    return false;
}

void CoolqBridgeServer::handleRecord(std::string_view text)
{
    const MonitorRecord record = MonitorRecord::parse(text);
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
