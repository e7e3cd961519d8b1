#include "channels/QqGroupChannel.h"

#include "compose/ImageMarkup.h"
#include "text/TextUtil.h"

#include <filesystem>
#include <utility>

namespace {

constexpr std::string_view kRichHead = "<QQRichEditFormat><Info version=\"1001\"></Info>";
constexpr std::string_view kRichTail = "</QQRichEditFormat>";
constexpr std::string_view kTextOpen = "<EditElement type=\"0\"><![CDATA[";
constexpr std::string_view kTextClose = "]]></EditElement>";
constexpr std::string_view kPictureOpen = "<EditElement type=\"1\" filepath=\"";
constexpr std::string_view kPictureClose = "\" shortcut=\"\"></EditElement>";

constexpr std::string_view kQuestionTitle = "提示：";
constexpr Point kQqInputFromBottom{300, 80}; // the input box: x from the left, y from the bottom
constexpr int kMinAddedSize = 400;           // the client's smaller windows are not group chats

// The client point of QQ's input box in a client area of that height.
Point inputBox(int clientHeight)
{
    return {kQqInputFromBottom.x, clientHeight - kQqInputFromBottom.y};
}

bool contains(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// A file-name pattern with "*" and "?", matched without regard to ASCII letter case.
bool matchesPattern(std::string_view name, std::string_view pattern)
{
    const std::string n = TextUtil::toLowerAscii(name);
    const std::string p = TextUtil::toLowerAscii(pattern);
    std::size_t ni = 0, pi = 0, starP = std::string::npos, starN = 0;
    while (ni < n.size()) {
        if (pi < p.size() && (p[pi] == '?' || p[pi] == n[ni])) {
            ++ni;
            ++pi;
        } else if (pi < p.size() && p[pi] == '*') {
            starP = pi++;
            starN = ni;
        } else if (starP != std::string::npos) {
            pi = starP + 1;
            ni = ++starN;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*')
        ++pi;
    return pi == p.size();
}

// The first window that passes keep whose title equals name (as equal decides), else the first
// whose title contains it (as contained decides).
template <typename Keep, typename Equal, typename Contained>
std::optional<WindowId> bestMatch(const std::vector<WindowInfo>& windows, Keep keep, Equal equal,
                                  Contained contained)
{
    std::optional<WindowId> first;
    for (const WindowInfo& w : windows) {
        if (!keep(w))
            continue;
        if (equal(w.title))
            return w.id;
        if (!first && contained(w.title))
            first = w.id;
    }
    return first;
}

} // namespace

QqChannelConfig QqChannelConfig::fromServices(const ServiceConfig& services, const AppPaths& paths)
{
    return {services.qqChatClass, paths.qqGroupShortcuts().string(), services.qqGroupShortcutPattern};
}

QqGroupChannel::QqGroupChannel(Desktop& desktop, Clipboard& clipboard, Shell& shell, Processes& processes,
                               MessageDialog& dialog, ActivityLog& log, QqChannelConfig config)
    : m_desktop(desktop), m_clipboard(clipboard), m_shell(shell), m_processes(processes), m_dialog(dialog),
      m_log(log), m_config(std::move(config))
{
}

std::optional<WindowId> QqGroupChannel::findGroupWindow(const Desktop& desktop, std::string_view name,
                                                        std::string_view windowClass)
{
    // An empty name is held by every title: it names no group.
    if (name.empty())
        return std::nullopt;
    const std::vector<WindowInfo> windows = desktop.windows();
    const std::string lowerName = TextUtil::toLowerAscii(name);
    const std::string lowerClass = TextUtil::toLowerAscii(windowClass);
    const auto lowerEqual = [&](const std::string& title) {
        return TextUtil::toLowerAscii(title) == lowerName;
    };
    const auto lowerContains = [&](const std::string& title) {
        return contains(TextUtil::toLowerAscii(title), lowerName);
    };

    // First the windows of exactly that class, then any whose class holds it.
    if (auto hit = bestMatch(
            windows, [&](const WindowInfo& w) { return w.className == windowClass; }, lowerEqual,
            lowerContains))
        return hit;
    return bestMatch(
        windows,
        [&](const WindowInfo& w) {
            return contains(TextUtil::toLowerAscii(w.className), lowerClass) && lowerContains(w.title);
        },
        [&](const std::string& title) { return title == name; },
        [&](const std::string& title) { return contains(title, name); });
}

std::optional<WindowId> QqGroupChannel::findGroupWindow(std::string_view name) const
{
    return findGroupWindow(m_desktop, name, m_config.chatClass);
}

std::string QqGroupChannel::richEditText(std::string_view message)
{
    std::string text(kRichHead);
    const auto textElement = [&](std::string_view part) {
        text.append(kTextOpen).append(part).append(kTextClose);
    };
    std::size_t from = 0;
    for (const ImageMarkup::Picture& markup : ImageMarkup::pictures(message)) {
        if (markup.begin > from)
            textElement(message.substr(from, markup.begin - from));
        text.append(kPictureOpen).append(markup.path).append(kPictureClose);
        from = markup.end;
    }
    // The rest is written even when empty: the client expects the message to end in text.
    textElement(message.substr(from));
    text.append(kRichTail);
    return text;
}

bool QqGroupChannel::putOnClipboard(std::string_view message)
{
    // The client reads a zero-terminated GBK text.
    std::string bytes = TextUtil::utf8ToGbk(richEditText(message));
    bytes.push_back('\0');
    return m_clipboard.setCustom(Clipboard::kQqRichEditFormat, bytes);
}

bool QqGroupChannel::pasteAndSend(WindowId window, Waiter& waiter)
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    if (!info)
        return !waiter.stopRequested();
    if (!waiter.wait(200))
        return false;
    m_desktop.backgroundClick(window, inputBox(info->client.height));
    if (!waiter.wait(200))
        return false;
    m_desktop.pasteAndClear(window);
    if (!waiter.wait(200))
        return false;
    m_desktop.backgroundEnter(window);
    if (!waiter.wait(200))
        return false;
    m_desktop.backgroundEnter(window);
    return waiter.wait(500);
}

void QqGroupChannel::closeWindow(WindowId window)
{
    m_desktop.close(window);
}

bool QqGroupChannel::hasMergedWindow() const
{
    for (const WindowInfo& w : m_desktop.windows()) {
        if (w.className == m_config.chatClass && contains(w.title, kMergedMark))
            return true;
    }
    return false;
}

std::vector<std::string> QqGroupChannel::groupShortcuts() const
{
    std::vector<std::string> shortcuts;
    for (std::string& path : m_shell.listShortcuts(m_config.shortcutFolder)) {
        if (matchesPattern(std::filesystem::path(path).filename().string(), m_config.shortcutPattern))
            shortcuts.push_back(std::move(path));
    }
    return shortcuts;
}

bool QqGroupChannel::openGroupShortcut(const std::string& shortcut, Waiter& waiter)
{
    // Starting the client first makes sure it runs; opening the shortcut then opens the group.
    if (const std::optional<Shortcut> resolved = m_shell.resolveShortcut(shortcut);
        resolved && !resolved->target.empty())
        m_processes.start(resolved->target, {});
    m_shell.open(shortcut);
    return waiter.wait(1000);
}

bool QqGroupChannel::openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                                   const OpenedGroupSender& send)
{
    const std::vector<std::string> shortcuts = groupShortcuts();
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        if (!openGroupShortcut(shortcuts[i], waiter))
            return false;
        for (std::size_t g = 0; g < groupNames.size(); ++g) {
            const std::optional<WindowId> window = findGroupWindow(groupNames[g]);
            if (!window)
                continue;
            if (!send({i + 1, shortcuts.size(), g, groupNames[g], *window}))
                return false;
            closeWindow(*window);
        }
    }
    return true;
}

bool QqGroupChannel::openShortcutFolder()
{
    return m_shell.open(m_config.shortcutFolder);
}

std::size_t QqGroupChannel::openShortcuts(Waiter& waiter)
{
    const std::vector<std::string> shortcuts = groupShortcuts();
    std::size_t opened = 0;
    for (const std::string& shortcut : shortcuts) {
        m_shell.open(shortcut);
        ++opened;
        if (!waiter.wait(200))
            return opened;
    }
    m_log.add("打开QQ群完成，打开群数：" + std::to_string(opened) + " 个！");
    return opened;
}

std::optional<std::size_t> QqGroupChannel::addOpenGroups(GroupList& list)
{
    if (m_dialog.ask("将会清空QQ群列表，是否确继续？", true, std::string(kQuestionTitle)) !=
        MessageDialog::kOk)
        return std::nullopt;
    // Merged chats share one window whose title names none of them.
    if (hasMergedWindow()) {
        m_dialog.ask("请取消所有合并的QQ窗口！", false, std::string(kQuestionTitle));
        return std::nullopt;
    }
    list.clear();
    const std::string lowerClass = TextUtil::toLowerAscii(m_config.chatClass);
    for (const WindowInfo& w : m_desktop.windows()) {
        if (!contains(TextUtil::toLowerAscii(w.className), lowerClass) || w.client.width <= kMinAddedSize ||
            w.client.height <= kMinAddedSize || w.title.empty() || !w.visible)
            continue;
        list.append(w.title);
        m_desktop.move(w.id, {0, 0});
        m_desktop.backgroundClick(w.id, inputBox(w.client.height));
    }
    const std::size_t added = list.size();
    m_log.add("添加QQ群完成，添加群数：" + std::to_string(added) + " 个！");
    return added;
}
