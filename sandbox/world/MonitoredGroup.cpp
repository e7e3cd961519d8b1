#include "world/MonitoredGroup.h"

namespace {

constexpr const char* kMember = "10086";

} // namespace

std::string MonitoredGroup::monitoredGroups()
{
    return std::string("（") + kGroupId + "）" + kGroupName + "\r\n";
}

MonitoredGroup::MonitoredGroup(std::function<void(const std::string&)> say) : m_say(std::move(say)) {}

MonitoredGroup::~MonitoredGroup()
{
    m_bridge.reset();
}

bool MonitoredGroup::start(std::uint16_t serverPort, const std::filesystem::path& configDir)
{
    m_bot.setGroups({{kGroupId, kGroupName}});
    if (!m_bot.start()) {
        return false;
    }
    BridgeConfig config;
    config.apiUrl = m_bot.apiUrl();
    config.eventPort = 0;
    config.serverPort = serverPort;
    config.configDir = configDir;
    m_bridge = std::make_unique<QqBridge>(
        config, [this](const std::string& line) { m_say("QQ机器人桥接：" + line); });
    if (!m_bridge->start()) {
        return false;
    }
    m_bot.setEventUrl("http://127.0.0.1:" + std::to_string(m_bridge->eventPort()) + "/");
    return true;
}

void MonitoredGroup::post(const SampleDeal& deal, const std::string& pictureUrl)
{
    const std::string text = deal.dealText();
    const std::size_t firstBreak = text.find("\r\n");
    std::vector<FakeOneBot::Segment> message = {FakeOneBot::text(text.substr(0, firstBreak + 2)),
                                                FakeOneBot::face(176), FakeOneBot::image(pictureUrl),
                                                FakeOneBot::text(text.substr(firstBreak + 2))};
    const auto format = m_posted++ % 2 == 0 ? FakeOneBot::Format::Array : FakeOneBot::Format::String;
    m_bot.postGroupMessage(kGroupId, kMember, std::move(message), format);
    m_say("QQ群「" + std::string(kGroupName) + "」的群友 " + kMember + " 发了：" + deal.item.title);
}
