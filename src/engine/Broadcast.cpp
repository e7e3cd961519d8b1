#include "engine/Broadcast.h"

#include "engine/GroupRow.h"
#include "engine/WindowSearch.h"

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
    m_deps.clipboard.setText(message);
    const std::vector<ListFile::Row>& groups = settings.超级列表框_qq群;
    const auto windowOf = [&](const std::string& name) {
        return WindowSearch::findByTitle(m_deps.desktop, name, m_deps.classes.qq);
    };
    if (!settings.选择框_打开发送关闭) {
        const int n = static_cast<int>(groups.size());
        for (int i = 1; i <= n; ++i) {
            const GroupRow group(groups[static_cast<std::size_t>(i - 1)]);
            const WindowId window = windowOf(group.name);
            if (waiter.stopRequested() ||
                (window != 0 && !pasteToQq(window, group.name, i, n, settings, waiter)))
                return false;
        }
        return true;
    }
    Channel::Qq& channel = m_deps.channels.qq;
    const std::vector<std::string> shortcuts = channel.groupShortcuts();
    const int total = static_cast<int>(shortcuts.size());
    for (int i = 1; i <= total; ++i) {
        channel.openShortcut(shortcuts[static_cast<std::size_t>(i - 1)]);
        if (!waiter.wait(1000))
            return false;
        for (const ListFile::Row& row : groups) {
            const GroupRow group(row);
            const WindowId window = windowOf(group.name);
            if (window == 0)
                continue;
            if (!pasteToQq(window, group.name, i, total, settings, waiter))
                return false;
            channel.closeWindow(window);
        }
    }
    return true;
}

bool Broadcast::pasteToQq(WindowId window, const std::string& name, int i, int n, const Settings& settings,
                          Waiter& waiter)
{
    m_deps.log.add(sendingLine(i, n, "QQ群", name));
    m_deps.channels.qq.pasteAndSend(window, waiter);
    return !waiter.stopRequested() && pauseUnlessLast(i, n, settings, waiter);
}

bool Broadcast::wechat(const std::string& message, const Settings& settings, Waiter& waiter)
{
    const WindowId main = WindowSearch::findGroupWindow(m_deps.desktop, WindowClasses::kWeChatMainTitle,
                                                        m_deps.classes.wechatMain);
    if (main == 0)
        return true;
    const std::vector<ListFile::Row>& groups = settings.超级列表框_微信群;
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i <= n; ++i) {
        const GroupRow group(groups[static_cast<std::size_t>(i - 1)]);
        WindowId target = main;
        if (settings.选择框_后台微信)
            target = WindowSearch::findByTitle(m_deps.desktop, group.name, m_deps.classes.wechatChat);
        if (target != 0) {
            m_deps.log.add(sendingLine(i, n, "微信群", group.name));
            m_deps.channels.wechat.send(target, message, group.name, waiter);
        }
        if (waiter.stopRequested() || !pauseUnlessLast(i, n, settings, waiter))
            return false;
    }
    return true;
}

bool Broadcast::mobileTaobao(const std::string& message, const Settings& settings, Waiter& waiter)
{
    const std::vector<ListFile::Row>& groups = settings.超级列表框_手淘群;
    const int n = static_cast<int>(groups.size());
    for (int i = 1; i <= n; ++i) {
        // The answers of a broadcast are not reported.
        m_deps.channels.mobileTaobao.sendText(GroupRow(groups[static_cast<std::size_t>(i - 1)]).groupId,
                                              message, waiter);
        if (waiter.stopRequested() || !pauseUnlessLast(i, n, settings, waiter))
            return false;
    }
    return true;
}

bool Broadcast::pauseUnlessLast(int i, int n, const Settings& settings, Waiter& waiter)
{
    return i == n || m_pauses.groupPause(settings, waiter);
}
