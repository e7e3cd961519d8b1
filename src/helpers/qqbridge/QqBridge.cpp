#include "helpers/qqbridge/QqBridge.h"

#include "helpers/qqbridge/EventSignature.h"
#include "helpers/qqbridge/OneBotEvent.h"
#include "settings/FileUtil.h"

QqBridge::QqBridge(BridgeConfig config, Log log, QObject* parent)
    : QObject(parent), m_config(std::move(config)), m_log(std::move(log)),
      m_program(
          m_config.serverPort, m_config.configDir, m_log,
          [this](std::string_view command) { onCommand(command); }, this),
      m_events(
          m_config.eventHost, m_config.eventPort,
          [this](const HttpRequestReader::Request& request, const std::string& peer) {
              return onEvent(request, peer);
          },
          m_log, this),
      m_api(m_config.apiUrl, m_config.accessToken, this)
{
    m_probe.setSingleShot(true);
    connect(&m_probe, &QTimer::timeout, this, &QqBridge::probeBot);
}

QqBridge::~QqBridge()
{
    m_probe.stop();
}

bool QqBridge::start()
{
    reloadFilters();
    if (!m_events.start()) {
        return false;
    }
    m_log("等待QQ机器人上报消息：http://" + m_config.eventHost + ":" + std::to_string(eventPort()) +
          m_config.eventPath + (m_config.secret.empty() ? "" : "（校验签名）"));
    m_program.start();
    probeBot();
    return true;
}

std::uint16_t QqBridge::eventPort() const
{
    return m_events.port();
}

void QqBridge::reloadFilters()
{
    const auto read = [this](const char* file) {
        return FileUtil::readFile(m_config.configDir / file).value_or(std::string{});
    };
    m_filters = MonitorFilters::fromFiles(read("qun.qz"), read("qq.qz"));
    if (m_filters.groups().empty()) {
        m_log("没有监控的群（" + (m_config.configDir / "qun.qz").string() + " 是空的），暂不转发任何消息");
        return;
    }
    m_log("监控 " + std::to_string(m_filters.groups().size()) + " 个群，" +
          (m_filters.senders().empty()
               ? std::string("不限发单QQ")
               : "只转发 " + std::to_string(m_filters.senders().size()) + " 个发单QQ的消息"));
}

int QqBridge::onEvent(const HttpRequestReader::Request& request, const std::string& peer)
{
    if (request.path() != m_config.eventPath) {
        return 404;
    }
    if (request.method != "POST") {
        return 405;
    }
    if (!m_config.secret.empty() &&
        !EventSignature::verify(m_config.secret, request.body, request.header("X-Signature"))) {
        if (!m_badSignatureSaid) {
            m_badSignatureSaid = true;
            m_log("来自 " + peer + " 的上报签名不对，已拒绝（secret 要和QQ机器人的一致）");
        }
        return 403;
    }
    m_badSignatureSaid = false;
    const std::optional<OneBotEvent::GroupMessage> message = OneBotEvent::groupMessage(request.body);
    if (!message || !m_filters.accepts(message->group, message->sender)) {
        return 204;
    }
    if (!m_recent.firstTime(message->group, message->messageId)) {
        m_log("群 " + message->group + " 的消息 " + message->messageId + " 已经转发过，重复的上报已忽略");
        return 204;
    }
    const std::int64_t time =
        message->time > 0 ? message->time : static_cast<std::int64_t>(std::time(nullptr));
    m_program.send(OneBotEvent::record(*message, OneBotEvent::localTime(time)));
    ++m_forwarded;
    m_log("转发群 " + message->group + " 中 " + message->sender + " 的消息");
    return 204;
}

void QqBridge::onCommand(std::string_view command)
{
    if (command == "修改配置") {
        reloadFilters();
    } else if (command == "获取群") {
        answerGroupList();
    }
}

void QqBridge::answerGroupList()
{
    m_api.call("get_group_list", [this](std::optional<std::string> answer, std::string error) {
        std::vector<OneBotEvent::Group> groups;
        if (answer) {
            if (auto list = OneBotEvent::groupList(*answer, error)) {
                groups = std::move(*list);
            }
        }
        if (!error.empty()) {
            m_log("获取群列表失败：" + error);
        } else {
            m_log("群列表：" + std::to_string(groups.size()) + " 个群");
        }
        m_program.sendGroupList(OneBotEvent::groupListReply(groups));
    });
}

void QqBridge::probeBot()
{
    m_api.call("get_login_info", [this](std::optional<std::string> answer, std::string error) {
        std::optional<std::string> who;
        if (answer) {
            who = OneBotEvent::loginInfo(*answer, error);
        }
        const bool up = who.has_value();
        if (up != m_botUp || !m_botStateSaid) {
            m_botStateSaid = true;
            m_log(up ? "QQ机器人在线：" + *who : "正在等待QQ机器人（" + m_config.apiUrl + "）：" + error);
        }
        m_botUp = up;
        m_probe.start(up ? kProbeUpMs : kProbeDownMs);
    });
}
