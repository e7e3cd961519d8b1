#include "channels/QqGroupChannel.h"

#include "channels/ClipboardMessage.h"
#include "channels/PasteRead.h"
#include "channels/WindowInput.h"
#include "compose/ImageMarkup.h"
#include "text/TextUtil.h"

#include <filesystem>
#include <utility>

namespace {

// richEditText writes the head once, then one element for each piece of the message, then the
// tail. A picture's path goes between kPictureOpen and kPictureClose as an attribute value.
constexpr std::string_view kRichHead = "<QQRichEditFormat><Info version=\"1001\"></Info>";
constexpr std::string_view kRichTail = "</QQRichEditFormat>";
constexpr std::string_view kTextOpen = "<EditElement type=\"0\"><![CDATA[";
constexpr std::string_view kTextClose = "]]></EditElement>";
constexpr std::string_view kPictureOpen = "<EditElement type=\"1\" filepath=\"";
constexpr std::string_view kPictureClose = "\" shortcut=\"\"></EditElement>";

constexpr std::string_view kQuestionTitle = "提示：";
constexpr std::string_view kNotActivated = "无法激活窗口，跳过该群";
constexpr std::string_view kFocusLost = "窗口失去焦点，停止向该群发送";
constexpr std::string_view kWindowGone = "窗口已关闭";
constexpr std::string_view kPictureDropped = "图片无法读取，这次粘贴不另附图片（";

// The client point of QQ's input box (x from the left, y up from the bottom) in a client area of
// that height.
Point inputBox(Point fromBottom, int clientHeight)
{
    // Client y grows downwards: a point 60 above the bottom of a client area 700 high is at y =
    // 640.
    return {fromBottom.x, clientHeight - fromBottom.y};
}

// True for an empty text too, so pastesOf leaves out a text paste that would hold nothing but
// whitespace.
bool blank(std::string_view text)
{
    return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

// The rich-edit format as the client reads it: zero-terminated GBK.
std::string richEditBytes(std::string_view message)
{
    std::string bytes = TextUtil::utf8ToGbk(QqGroupChannel::richEditText(message));
    // Pushed as a character so that it counts in size() and belongs to the clipboard data; the
    // terminator a std::string keeps for itself would not.
    bytes.push_back('\0');
    return bytes;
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
    // A star first takes nothing; at a later mismatch the scan returns to just behind it and lets
    // it take one byte more. With "*.desktop" and "a.b.desktop" the first dot matches, "b" fails
    // against "d", and the star grows until it holds "a.b". Only the latest star has to be
    // retried.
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
    // Stars left over at the end match nothing, so "a*" accepts "a"; any other rest of the pattern
    // means no match.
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
    // A title that only contains the name is remembered, not returned, because an equal one may
    // still follow: with 群11 listed before 群1, a search for 群1 passes the first and returns the
    // second.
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
    QqChannelConfig config;
    config.shortcutFolder = paths.qqGroupShortcuts().string();
    // An empty setting keeps the default pattern. As a pattern it would match no file, since
    // matchesPattern accepts only an empty name for it.
    if (!services.qqGroupShortcutPattern.empty())
        config.shortcutPattern = services.qqGroupShortcutPattern;
    config.desktop = DesktopProfile::fromServices(services);
    return config;
}

// Keeps references to the services, so they have to outlive the channel; the configuration is its
// own and does not change afterwards.
QqGroupChannel::QqGroupChannel(Desktop& desktop, Clipboard& clipboard, Shell& shell, Processes& processes,
                               MessageDialog& dialog, ActivityLog& log, QqChannelConfig config)
    : m_desktop(desktop), m_clipboard(clipboard), m_shell(shell), m_processes(processes), m_dialog(dialog),
      m_log(log), m_config(std::move(config))
{
}

std::optional<WindowId> QqGroupChannel::findGroupWindow(const Desktop& desktop, std::string_view name,
                                                        std::string_view windowClass)
{
    // An empty name is held by every title, and an empty class by every class: they name nothing.
    if (name.empty() || windowClass.empty())
        return std::nullopt;
    return findGroupWindow(desktop.windows(), name, windowClass);
}

std::optional<WindowId> QqGroupChannel::findGroupWindow(const std::vector<WindowInfo>& windows,
                                                        std::string_view name, std::string_view windowClass,
                                                        std::optional<InputMode> reachable)
{
    if (name.empty() || windowClass.empty())
        return std::nullopt;
    const auto reached = [&](const WindowInfo& w) { return !reachable || reachableBy(w, *reachable); };
    const std::string lowerName = TextUtil::toLowerAscii(name);
    const auto lowerEqual = [&](const std::string& title) {
        return TextUtil::toLowerAscii(title) == lowerName;
    };
    const auto lowerContains = [&](const std::string& title) {
        return contains(TextUtil::toLowerAscii(title), lowerName);
    };

    // First the windows of that class, then any whose class holds it.
    if (auto hit = bestMatch(
            windows, [&](const WindowInfo& w) { return WindowClass::is(w, windowClass) && reached(w); },
            lowerEqual, lowerContains))
        return hit;
    return bestMatch(
        windows,
        [&](const WindowInfo& w) {
            return WindowClass::holds(w, windowClass) && reached(w) && lowerContains(w.title);
        },
        [&](const std::string& title) { return title == name; },
        [&](const std::string& title) { return contains(title, name); });
}

std::optional<WindowId> QqGroupChannel::findWindowTitled(const std::vector<WindowInfo>& windows,
                                                         std::string_view title, std::string_view windowClass,
                                                         std::optional<InputMode> reachable)
{
    if (title.empty() || windowClass.empty())
        return std::nullopt;
    const std::string lowerTitle = TextUtil::toLowerAscii(title);
    const auto titled = [&](const WindowInfo& w) {
        return TextUtil::toLowerAscii(w.title) == lowerTitle && (!reachable || reachableBy(w, *reachable));
    };
    for (const WindowInfo& w : windows) {
        if (WindowClass::is(w, windowClass) && titled(w))
            return w.id;
    }
    for (const WindowInfo& w : windows) {
        if (WindowClass::holds(w, windowClass) && titled(w))
            return w.id;
    }
    return std::nullopt;
}

std::optional<WindowId> QqGroupChannel::findGroupWindow(std::string_view name) const
{
    return findGroupWindow(m_desktop.windows(), name, m_config.desktop.qqClass, m_config.desktop.qqInput);
}

std::string QqGroupChannel::richEditText(std::string_view message)
{
    std::string text(kRichHead);
    const auto textElement = [&](std::string_view part) {
        text.append(kTextOpen).append(part).append(kTextClose);
    };
    // from is the end of the last picture written. Two pictures side by side get no empty text
    // element between them, and a message without pictures becomes a single text element. The
    // pictures have to come in the order of their positions, or the substr lengths would be wrong.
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

ClipboardContent QqGroupChannel::clipboardContent(std::string_view message)
{
    ClipboardContent content = ClipboardMessage::message(message);
    content.custom[Clipboard::kQqRichEditFormat] = richEditBytes(message);
    return content;
}

std::vector<QqGroupChannel::Paste> QqGroupChannel::pastesOf(std::string_view message) const
{
    if (m_config.desktop.qqPictures == PictureMode::Html) {
        ClipboardContent content = ClipboardMessage::messageWithPicture(message);
        content.custom[Clipboard::kQqRichEditFormat] = richEditBytes(message);
        return {{std::move(content), "消息", true}};
    }
    std::vector<Paste> pastes;
    for (const ImageMarkup::Picture& picture : ImageMarkup::pictures(message))
        pastes.push_back({ClipboardMessage::picture(picture.path), "图片 " + picture.path});
    if (const std::string text = ClipboardMessage::plainText(message); !blank(text)) {
        ClipboardContent content = ClipboardMessage::text(text);
        content.custom[Clipboard::kQqRichEditFormat] = richEditBytes(text);
        pastes.push_back({std::move(content), "文字"});
    }
    return pastes;
}

bool QqGroupChannel::putOnClipboard(std::string_view message)
{
    {
        // The list is replaced even if the clipboard write below fails. That does no harm to a
        // later pasteAndSend, which writes each content again itself; the write here only decides
        // the result.
        std::lock_guard lock(m_mutex);
        m_pastes = pastesOf(message);
    }
    return m_clipboard.set(clipboardContent(message));
}

bool QqGroupChannel::putTextOnClipboard(std::string_view text)
{
    const ClipboardContent content = ClipboardMessage::text(text);
    {
        // Goes past pastesOf on purpose of the "as it stands" rule: no markup is split off, and a
        // blank text still makes a paste.
        std::lock_guard lock(m_mutex);
        m_pastes = {{content, "文字"}};
    }
    return m_clipboard.set(content);
}

SendOutcome QqGroupChannel::skipGroup(const std::string& why, const std::string& title, Waiter& waiter,
                                      bool touched)
{
    m_log.add(why + "：" + title);
    if (waiter.stopRequested())
        return SendOutcome::stopped(touched);
    return SendOutcome::skipped(why);
}

SendOutcome QqGroupChannel::pasteAndSend(WindowId window, Waiter& waiter)
{
    const auto stopped = [&](bool touched) {
        return waiter.stopRequested() ? SendOutcome::stopped(touched)
                                      : SendOutcome::skipped(std::string(kWindowGone));
    };
    const std::optional<WindowInfo> info = m_desktop.window(window);
    if (!info)
        return stopped(false);
    std::vector<Paste> pastes;
    {
        std::lock_guard lock(m_mutex);
        pastes = m_pastes;
    }
    if (!waiter.wait(200))
        return SendOutcome::stopped(false);
    WindowInput input(m_desktop, m_config.desktop.qqInput, window);
    switch (input.begin(waiter)) {
    case WindowInput::Start::Stopped:
        return SendOutcome::stopped(false);
    case WindowInput::Start::Refused:
        // Background input says why itself (another program holds the keyboard).
        return skipGroup(input.refusal().value_or(std::string(kNotActivated)), info->title, waiter, false);
    case WindowInput::Start::Ready:
        break;
    }
    if (!input.click(inputBox(m_config.desktop.qqInputBox, info->client.height)))
        return stopped(false);
    if (!waiter.wait(200))
        return SendOutcome::stopped(false);
    std::size_t pasted = 0;
    for (std::size_t i = 0; i < pastes.size(); ++i) {
        if (i > 0 && !waiter.wait(200))
            return SendOutcome::stopped(pasted > 0);
        // Written right before its paste, so the paste never sends what was there before.
        std::string dropped;
        const bool written = pastes[i].wholeMessage
                                 ? ClipboardMessage::setMessage(m_clipboard, pastes[i].content, dropped)
                                 : m_clipboard.set(pastes[i].content);
        if (!written) {
            m_log.add("写入剪贴板失败，跳过这次粘贴（" + pastes[i].what + "）：" + info->title);
            continue;
        }
        if (!dropped.empty())
            m_log.add(std::string(kPictureDropped) + dropped + "）：" + info->title);
        // Whatever the box holds would go out with the message; it is emptied once something is
        // there to paste.
        if (pasted == 0 && !input.clearBox())
            return skipGroup(std::string(kFocusLost), info->title, waiter, false);
        const std::size_t reads = m_clipboard.readsSinceSet();
        if (!input.pasteAndClear())
            return skipGroup(std::string(kFocusLost), info->title, waiter, pasted > 0);
        // The next write waits until the client has read this paste.
        if (!PasteRead::await(m_clipboard, reads, waiter, m_log, info->title))
            return SendOutcome::stopped(true);
        ++pasted;
    }
    if (pasted == 0) {
        if (waiter.stopRequested())
            return SendOutcome::stopped(false);
        return SendOutcome::skipped("写入剪贴板失败");
    }
    if (!waiter.wait(200))
        return SendOutcome::stopped(true);
    // Sent once: a second send key would go into a box the user may be typing in again.
    if (!input.send(sendChord(m_config.desktop.qqSendKeys)))
        return skipGroup(std::string(kFocusLost), info->title, waiter, true);
    if (!waiter.wait(500))
        return SendOutcome::stopped(true);
    return SendOutcome::delivered();
}

void QqGroupChannel::closeWindow(WindowId window)
{
    m_desktop.close(window);
}

bool QqGroupChannel::hasMergedWindow() const
{
    for (const WindowInfo& w : m_desktop.windows()) {
        // The class has to match as a whole, the title only to contain the mark. The mark must not
        // be empty, or every title would contain it.
        if (WindowClass::is(w, m_config.desktop.qqClass) && contains(w.title, m_config.desktop.qqMergedMark))
            return true;
    }
    return false;
}

std::vector<std::string> QqGroupChannel::groupShortcuts() const
{
    std::vector<std::string> shortcuts;
    for (std::string& path : m_shell.listShortcuts(m_config.shortcutFolder)) {
        // Tested on the file name alone, as the listed entries are paths and the pattern has to
        // cover the whole string.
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
    // Done even when the shortcut could not be resolved. A group that fails to open shows only
    // later, when its window is not found.
    m_shell.open(shortcut);
    return waiter.wait(1000);
}

bool QqGroupChannel::openSendClose(const std::vector<std::string>& groupNames, Waiter& waiter,
                                   const OpenedGroupSender& send)
{
    const std::vector<std::string> shortcuts = groupShortcuts();
    // A window closes in the client's own time and may still be listed at the next shortcut: a
    // group gets the message once per pass.
    std::vector<bool> served(groupNames.size(), false);
    for (std::size_t i = 0; i < shortcuts.size(); ++i) {
        if (!openGroupShortcut(shortcuts[i], waiter))
            return false;
        for (std::size_t g = 0; g < groupNames.size(); ++g) {
            if (served[g])
                continue;
            const std::optional<WindowId> window = findGroupWindow(groupNames[g]);
            if (!window)
                continue;
            served[g] = true;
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
        // A stop returns the count so far, the shortcut just opened included, and leaves out the
        // closing log line.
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
    // The list is touched only from here on, after both ways out above.
    list.clear();
    const int smallest = m_config.desktop.qqMinWindowSize;
    for (const WindowInfo& w : m_desktop.windows()) {
        // Both sides have to exceed the limit: with a limit of 200, a client area 200 wide is left
        // out and one 201 wide can pass.
        if (!WindowClass::holds(w, m_config.desktop.qqClass) || w.client.width <= smallest ||
            w.client.height <= smallest || w.title.empty() || !w.visible)
            continue;
        list.append(w.title);
        m_desktop.move(w.id, {0, 0});
        // inputBox gives a client point, so it still fits although w was read before the move.
        m_desktop.backgroundClick(w.id, inputBox(m_config.desktop.qqInputBox, w.client.height));
    }
    const std::size_t added = list.size();
    m_log.add("添加QQ群完成，添加群数：" + std::to_string(added) + " 个！");
    return added;
}
