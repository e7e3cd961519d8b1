#include "engine/Broadcast.h"

#include "channels/QqGroupChannel.h"

namespace {

std::string sendingLine(int i, int n, const char* channelWord, const std::string& group)
{
    return "定时发送消息-正在进行第 " + std::to_string(i) + "/" + std::to_string(n) + " 个" + channelWord +
           "发送，群名：" + group;
}

// Clears the broadcast flag however the broadcast ends.
class BroadcastTurn {
public:
    explicit BroadcastTurn(CoordinationFlags& flags) : m_flags(flags) {}
    ~BroadcastTurn() { m_flags.endBroadcast(); }
    BroadcastTurn(const BroadcastTurn&) = delete;
    BroadcastTurn& operator=(const BroadcastTurn&) = delete;

private:
    CoordinationFlags& m_flags;
};

} // namespace

Broadcast::Broadcast(Deps deps) : m_deps(std::move(deps)), m_pauses(m_deps.random, m_deps.log) {}

bool Broadcast::broadcastMessage(const std::string& message, const Settings& settings, Waiter& waiter)
{
    if (!m_deps.flags.beginBroadcast(waiter, kTurnPollMs))
        return false;
    const BroadcastTurn turn(m_deps.flags);
    m_deps.log.add("定时消息开始发布···");
    if (settings.选择框_QQ && !qq(message, settings, waiter))
        return false;
    if (settings.选择框_微信 && !wechat(message, settings, waiter))
        return false;
    if (settings.选择框_手淘 && !mobileTaobao(message, settings, waiter))
        return false;
    m_deps.log.add("定时消息发布完成！");
    return true;
}

bool Broadcast::qq(const std::string& message, const Settings& settings, Waiter& waiter)
{
    if (settings.单选框_QQ机器人)
        return qqThroughBot(message, settings, waiter);
    // Pasted as it stands; a write that fails is logged by the paste, which then skips.
    m_deps.channels.qq.putTextOnClipboard(message);
    const std::vector<GroupEntry> groups = m_deps.groups.list(GroupKind::Qq).rows();
    if (!settings.选择框_打开发送关闭) {
        const int n = static_cast<int>(groups.size());
        for (int i = 1; i <= n; ++i) {
            const std::string& name = groups[static_cast<std::size_t>(i - 1)].name;
            const WindowId window = windowTitled(name, m_deps.classes.qq);
            if (waiter.stopRequested() || (window != 0 && !pasteToQq(window, name, i, n, settings, waiter)))
                return false;
        }
        return true;
    }
    std::vector<std::string> names;
    for (const GroupEntry& group : groups)
        names.push_back(group.name);
    // The channel finds a group's window by a title that contains the name; a broadcast posts only
    // where the title is the name itself.
    return m_deps.channels.qq.openSendClose(names, waiter, [&](const QqOpenedGroup& opened) {
        const WindowId window = windowTitled(opened.name, m_deps.classes.qq);
        return window == 0 || pasteToQq(window, opened.name, static_cast<int>(opened.shortcut),
                                        static_cast<int>(opened.shortcutCount), settings, waiter);
    });
}

bool Broadcast::qqThroughBot(const std::string& message, const Settings& settings, Waiter& waiter)
{
    const std::vector<GroupEntry> groups = m_deps.groups.list(GroupKind::Qq).rows();
    if (groups.empty())
        return true;
    if (!m_deps.channels.qqBot) {
        m_deps.log.add(std::string(Channel::QqBot::kNotConfigured));
        return true;
    }
    Channel::QqBot& bot = *m_deps.channels.qqBot;
    // The list may keep names only; the bot posts by number.
    const std::optional<std::vector<QqBotChannel::Group>> known = bot.groupList(waiter);
    if (waiter.stopRequested())
        return false;
    if (!known)
        return true; // the bot's failure is in the log
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i <= n; ++i) {
        const GroupEntry& group = groups[static_cast<std::size_t>(i - 1)];
        std::string why;
        const std::optional<std::string> number = QqBotChannel::targetOf(group, *known, &why);
        if (!number) {
            m_deps.log.add(why);
            continue;
        }
        m_deps.log.add(sendingLine(i, n, "QQ群", group.name));
        // A refusal is in the log; the other groups still get the message.
        if (bot.send(*number, group.name, message, waiter).isStopped() || waiter.stopRequested() ||
            !pauseUnlessLast(i, n, settings, waiter))
            return false;
    }
    return true;
}

bool Broadcast::pasteToQq(WindowId window, const std::string& name, int i, int n, const Settings& settings,
                          Waiter& waiter)
{
    m_deps.log.add(sendingLine(i, n, "QQ群", name));
    return !m_deps.channels.qq.pasteAndSend(window, waiter).isStopped() && !waiter.stopRequested() &&
           pauseUnlessLast(i, n, settings, waiter);
}

bool Broadcast::wechat(const std::string& message, const Settings& settings, Waiter& waiter)
{
    // Background posting goes into each group's own chat window; only the search needs the main window.
    const WindowId main = m_deps.classes.wechatMainWindow(m_deps.desktop.windows()).value_or(0);
    if (main == 0 && !settings.选择框_后台微信)
        return true;
    const std::vector<GroupEntry> groups = m_deps.groups.list(GroupKind::WeChat).rows();
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i <= n; ++i) {
        const std::string& name = groups[static_cast<std::size_t>(i - 1)].name;
        const WindowId target =
            settings.选择框_后台微信 ? windowTitled(name, m_deps.classes.wechatChat) : main;
        if (target != 0) {
            m_deps.log.add(sendingLine(i, n, "微信群", name));
            m_deps.channels.wechat.send(target, message, name, waiter);
        }
        if (waiter.stopRequested() || !pauseUnlessLast(i, n, settings, waiter))
            return false;
    }
    return true;
}

bool Broadcast::mobileTaobao(const std::string& message, const Settings& settings, Waiter& waiter)
{
    const std::vector<GroupEntry> groups = m_deps.groups.list(GroupKind::MobileTaobao).rows();
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i <= n; ++i) {
        // The answers of a broadcast are not reported.
        m_deps.channels.mobileTaobao.sendText(groups[static_cast<std::size_t>(i - 1)].groupId, message,
                                              waiter);
        if (waiter.stopRequested() || !pauseUnlessLast(i, n, settings, waiter))
            return false;
    }
    return true;
}

bool Broadcast::pauseUnlessLast(int i, int n, const Settings& settings, Waiter& waiter)
{
    return i == n || m_pauses.groupPause(settings, waiter);
}

WindowId Broadcast::windowTitled(const std::string& title, const std::string& windowClass) const
{
    for (const WindowInfo& w : m_deps.desktop.windows()) {
        if (WindowClass::is(w, windowClass) && w.title == title)
            return w.id;
    }
    return 0;
}
