#include "channels/WeChatGroupChannel.h"

#include "channels/ClipboardMessage.h"
#include "channels/PasteRead.h"
#include "channels/QqGroupChannel.h"
#include "compose/ImageMarkup.h"
#include "text/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kQuestionTitle = "提示：";
constexpr std::string_view kNotActivated = "无法激活窗口，跳过该群";
constexpr std::string_view kFocusLost = "窗口失去焦点，停止向该群发送";
constexpr std::string_view kWindowGone = "窗口已关闭";
constexpr std::string_view kClipboardFailed = "写入剪贴板失败";
// Together these clear at most 60 characters from the search box: three passes of twenty.
constexpr int kSearchClearPasses = 3;
constexpr int kBackspacesPerPass = 20;

// The offset counts from the bottom right corner, so the point follows the window's size: {100,
// 50} in an area of 800 by 600 gives {700, 550}.
Point fromCorner(int width, int height, Point offset)
{
    return {width - offset.x, height - offset.y};
}

// A delay option: a decimal number of seconds; anything else waits nothing.
std::int64_t delayMillis(std::string_view seconds)
{
    // std::from_chars does not skip leading spaces itself and would report an error.
    while (!seconds.empty() && seconds.front() == ' ')
        seconds.remove_prefix(1);
    double value = 0;
    const std::from_chars_result parsed =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    // std::from_chars also reads "inf" and "nan", which must not reach llround. It stops at the
    // first character that does not fit, so "1.5s" counts as 1.5.
    if (parsed.ec != std::errc() || !std::isfinite(value) || value <= 0)
        return 0;
    // Rounded to the nearest millisecond: "0.25" gives 250 and "0.0006" gives 1.
    return static_cast<std::int64_t>(std::llround(value * 1000));
}

bool isBlankLine(std::string_view line)
{
    // Takes several bytes in UTF-8, so it is compared as a prefix and not through front().
    constexpr std::string_view kFullWidthSpace = "\u3000";
    while (!line.empty()) {
        if (line.front() == ' ' || line.front() == '\t' || line.front() == '\r' || line.front() == '\n')
            line.remove_prefix(1);
        else if (line.starts_with(kFullWidthSpace))
            line.remove_prefix(kFullWidthSpace.size());
        else
            return false;
    }
    return true;
}

// The lines of text split at line breaks (CR LF, or LF alone as a Qt text box gives them).
std::vector<std::string> splitLines(std::string_view text)
{
    std::vector<std::string> lines;
    if (text.empty())
        return lines;
    std::size_t from = 0;
    // A break at the very end leaves an empty last line: "a\r\nb\n" gives "a", "b" and "". Only an
    // empty text gives no lines at all.
    while (true) {
        const std::size_t lf = text.find('\n', from);
        std::string_view line =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
        // A CR is dropped only as part of a CR LF pair; at the end of a last line without LF it
        // stays.
        if (lf != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        lines.emplace_back(line);
        if (lf == std::string_view::npos)
            return lines;
        from = lf + 1;
    }
}

std::string withoutBlankLines(std::string_view text)
{
    std::string result;
    for (const std::string& line : splitLines(text)) {
        if (isBlankLine(line))
            continue;
        // A kept line is never empty, so an empty result means that no line was written yet. The
        // breaks thus stand only between lines: "a\n\nb\n" becomes "a\r\nb".
        if (!result.empty())
            result += "\r\n";
        result += line;
    }
    return result;
}

} // namespace

WeChatOptions WeChatOptions::fromSettings(const Settings& s)
{
    // Filled by position, so the order has to follow that of the fields in WeChatOptions; two
    // swapped values of the same type would still compile.
    return {s.选择框_后台微信,       s.选择框_微信随机表情,       s.选择框_微信不发文字,
            s.选择框_微信不发淘口令, s.选择框_微信开启表情淘口令, s.编辑框_微信延迟群名,
            s.编辑框_微信延迟图片};
}

WeChatChannelConfig WeChatChannelConfig::fromServices(const ServiceConfig& services)
{
    return {DesktopProfile::fromServices(services)};
}

WeChatGroupChannel::WeChatGroupChannel(Desktop& desktop, Clipboard& clipboard, MessageDialog& dialog,
                                       ActivityLog& log, WeChatTextFilters& filters, OptionsSource options,
                                       WeChatChannelConfig config)
    : m_desktop(desktop), m_clipboard(clipboard), m_dialog(dialog), m_log(log), m_filters(filters),
      m_options(std::move(options)), m_config(std::move(config))
{
}

std::optional<WindowId> WeChatGroupChannel::findMainWindow(const std::vector<WindowInfo>& windows,
                                                           const Windows& names)
{
    if (WindowClass::same(names.mainClass, names.chatClass))
        return QqGroupChannel::findWindowTitled(windows, names.mainTitle, names.mainClass);
    return QqGroupChannel::findGroupWindow(windows, names.mainTitle, names.mainClass);
}

std::optional<WindowId> WeChatGroupChannel::findChatWindow(const std::vector<WindowInfo>& windows,
                                                           const Windows& names, std::string_view group,
                                                           std::optional<InputMode> reachable)
{
    if (!WindowClass::same(names.mainClass, names.chatClass))
        return QqGroupChannel::findGroupWindow(windows, group, names.chatClass, reachable);
    const std::optional<WindowId> main = findMainWindow(windows, names);
    std::vector<WindowInfo> chats;
    std::copy_if(windows.begin(), windows.end(), std::back_inserter(chats),
                 [&](const WindowInfo& w) { return w.id != main; });
    return QqGroupChannel::findGroupWindow(chats, group, names.chatClass, reachable);
}

std::optional<WindowId> WeChatGroupChannel::findMainWindow() const
{
    return findMainWindow(m_desktop.windows(), windowNames());
}

std::optional<WindowId> WeChatGroupChannel::findChatWindow(std::string_view group) const
{
    return findChatWindow(m_desktop.windows(), windowNames(), group, m_config.desktop.wechatInput);
}

WeChatGroupChannel::Windows WeChatGroupChannel::windowNames() const
{
    const DesktopProfile& d = m_config.desktop;
    return {d.wechatMainTitle, d.wechatMainClass, d.wechatChatClass};
}

SendOutcome WeChatGroupChannel::send(WindowId window, std::string message, const std::string& group,
                                     Waiter& waiter)
{
    const WeChatOptions options = m_options();
    if (options.randomEmoji)
        message = m_filters.addLineEmoji(message);
    if (options.background)
        return sendBackground(window, std::move(message), options, waiter);
    return sendForeground(window, std::move(message), group, options, waiter);
}

SendOutcome WeChatGroupChannel::sendBackground(WindowId window, std::string message,
                                               const WeChatOptions& options, Waiter& waiter)
{
    Progress progress;
    const std::optional<Size> size = clientSize(window);
    if (!size)
        return ended(progress, kWindowGone, waiter);
    const std::string title = titleOf(window);
    const DesktopProfile& desktop = m_config.desktop;
    const Point input = fromCorner(size->width, size->height, desktop.wechatInputBox);
    const Point sendButton = fromCorner(size->width, size->height, desktop.wechatSendButton);
    WindowInput keys(m_desktop, desktop.wechatInput, window);
    if (!begin(keys, title, waiter))
        return ended(progress, keys.refusal() ? std::string_view(*keys.refusal()) : kNotActivated, waiter);
    // Whatever the box holds would go out with the message: it is emptied before the first paste
    // of each send.
    bool emptied = false;
    const auto send = [&] {
        emptied = false;
        if (!keys.click(sendButton) || !waiter.wait(200) || !keys.click(sendButton) || !waiter.wait(200) ||
            !keys.send(sendChord(desktop.wechatSendKeys)))
            return false;
        progress.sent = true;
        return true;
    };
    const auto paste = [&] {
        if (!emptied && !keys.clearBox())
            return false;
        emptied = true;
        return backgroundPaste(keys, progress, title, waiter);
    };

    if (!keys.click(input))
        return ended(keys, title, progress, waiter);
    std::size_t pasted = 0;
    const bool picturesDue = !ImageMarkup::pictures(message).empty();
    if (desktop.wechatPictures == PictureMode::Separate) {
        if (!pastePictures(message, paste, pasted, waiter))
            return ended(keys, title, progress, waiter);
        if (pasted > 0) {
            if (!send())
                return ended(keys, title, progress, waiter);
            if (!options.noText && !waiter.wait(delayMillis(options.pictureDelay)))
                return SendOutcome::stopped(true);
        }
        if (options.noText)
            return picturesOnly(picturesDue, pasted, waiter);
    }
    if (!putTextOnClipboard(message, options))
        return ended(progress, kClipboardFailed, waiter);
    if (!keys.click(input) || !waiter.wait(200) || !paste() || !waiter.wait(200) || !send())
        return ended(keys, title, progress, waiter);
    return SendOutcome::delivered();
}

SendOutcome WeChatGroupChannel::sendForeground(WindowId window, std::string message, const std::string& group,
                                               const WeChatOptions& options, Waiter& waiter)
{
    Progress progress;
    if (!m_clipboard.setText(group)) {
        m_log.add("写入剪贴板失败，跳过该群（群名）：" + group);
        return ended(progress, kClipboardFailed, waiter);
    }
    const std::optional<Size> size = clientSize(window);
    if (!size)
        return ended(progress, kWindowGone, waiter);
    const DesktopProfile& desktop = m_config.desktop;
    // Searching drives the main window with the real mouse and keyboard, whatever the input mode.
    WindowInput keys(m_desktop, InputMode::Foreground, window);
    if (!begin(keys, group, waiter))
        return ended(progress, keys.refusal() ? std::string_view(*keys.refusal()) : kNotActivated, waiter);
    const auto backspaces = [&] {
        for (int i = 0; i < kBackspacesPerPass; ++i) {
            if (!keys.press({Key::Backspace}))
                return false;
        }
        return true;
    };
    // A paste into the opened chat: from then on the group may hold part of the message. Whatever
    // the box holds would go out with it: it is emptied before the first paste of each send.
    bool emptied = false;
    const auto paste = [&] {
        if (!emptied && !keys.clearBox())
            return false;
        emptied = true;
        return pasteKeys(keys, group, &progress, waiter);
    };
    const auto send = [&] {
        emptied = false;
        if (!keys.send(sendChord(desktop.wechatSendKeys)))
            return false;
        progress.sent = true;
        return true;
    };

    for (int pass = 0; pass < kSearchClearPasses; ++pass) {
        if (!foregroundClick(window, desktop.wechatSearchBox, waiter) || !waiter.wait(200) || !backspaces())
            return ended(keys, group, progress, waiter);
    }
    if (!waiter.wait(200) || !foregroundClick(window, desktop.wechatSearchBox, waiter) || !waiter.wait(200) ||
        !pasteKeys(keys, group, nullptr, waiter) || !waiter.wait(delayMillis(options.nameDelay)) ||
        !foregroundClick(window, desktop.wechatFirstHit, waiter) || !waiter.wait(200) ||
        !keys.press({Key::Enter}) || !waiter.wait(200))
        return ended(keys, group, progress, waiter);

    const Point input = fromCorner(size->width, size->height, desktop.wechatInputBox);
    if (!foregroundClick(window, input, waiter))
        return ended(keys, group, progress, waiter);
    std::size_t pasted = 0;
    const bool picturesDue = !ImageMarkup::pictures(message).empty();
    if (desktop.wechatPictures == PictureMode::Separate) {
        if (!pastePictures(message, paste, pasted, waiter))
            return ended(keys, group, progress, waiter);
        if (pasted > 0) {
            if (!send() || (!options.noText && !waiter.wait(delayMillis(options.pictureDelay))))
                return ended(keys, group, progress, waiter);
        }
        if (options.noText)
            return picturesOnly(picturesDue, pasted, waiter);
    }
    if (!putTextOnClipboard(message, options))
        return ended(progress, kClipboardFailed, waiter);
    // The input box of the opened chat, clicked as the channel's input mode says.
    WindowInput(m_desktop, desktop.wechatInput, window).click(input);
    if (!waiter.wait(200) || !paste() || !waiter.wait(200) || !send())
        return ended(keys, group, progress, waiter);
    return SendOutcome::delivered();
}

bool WeChatGroupChannel::begin(WindowInput& keys, const std::string& group, Waiter& waiter)
{
    switch (keys.begin(waiter)) {
    case WindowInput::Start::Ready:
        return true;
    case WindowInput::Start::Refused:
        // Background input says why itself (another program holds the keyboard).
        m_log.add(keys.refusal().value_or(std::string(kNotActivated)) + "：" + group);
        return false;
    case WindowInput::Start::Stopped:
        break;
    }
    return false;
}

SendOutcome WeChatGroupChannel::picturesOnly(bool due, std::size_t pasted, Waiter& waiter)
{
    // Pictures were due but none could be copied: nothing went. No pictures: nothing was due.
    if (pasted > 0 || !due)
        return SendOutcome::delivered();
    return ended(Progress{}, kClipboardFailed, waiter);
}

SendOutcome WeChatGroupChannel::ended(const Progress& progress, std::string_view why, Waiter& waiter)
{
    if (waiter.stopRequested())
        return SendOutcome::stopped(progress.touched);
    // Something went already (the pictures): the group has the message in part.
    if (progress.sent)
        return SendOutcome::delivered();
    return SendOutcome::skipped(std::string(why));
}

SendOutcome WeChatGroupChannel::ended(const WindowInput& keys, const std::string& group,
                                      const Progress& progress, Waiter& waiter)
{
    if (keys.focusLost())
        m_log.add(std::string(kFocusLost) + "：" + group);
    return ended(progress, keys.focusLost() ? kFocusLost : kWindowGone, waiter);
}

bool WeChatGroupChannel::pastePictures(std::string& message, const std::function<bool()>& paste,
                                       std::size_t& pasted, Waiter& waiter)
{
    // The offsets fit the message only as it is now. Each replacement below shifts what follows, a
    // markup of 30 bytes by 29, so the markup texts are copied first and searched for later.
    const std::vector<ImageMarkup::Picture> markups = ImageMarkup::pictures(message);
    std::vector<std::string> raw;
    for (const ImageMarkup::Picture& markup : markups)
        raw.push_back(message.substr(markup.begin, markup.end - markup.begin));
    for (std::size_t i = 0; i < markups.size(); ++i) {
        const bool copied = copyForPaste(markups[i].path);
        if (!waiter.wait(200))
            return false;
        // A picture that could not be copied is passed over, yet its markup is still taken out
        // below. pasted counts the real pastes, and the callers send only if there was one.
        if (copied) {
            if (!paste())
                return false;
            ++pasted;
        }
        // Its line then drops out of the text as a blank line.
        if (const std::size_t at = message.find(raw[i]); at != std::string::npos)
            message.replace(at, raw[i].size(), 1, ' ');
        // With several pictures the pause follows each of them, the last included.
        if (markups.size() > 1 && !waiter.wait(200))
            return false;
    }
    return true;
}

bool WeChatGroupChannel::foregroundClick(WindowId window, Point clientPoint, Waiter& waiter)
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    // The window's place is read again for each click, so a moved window is still hit: a client
    // area at (300, 120) and the point (40, 25) give (340, 145).
    const Point screen =
        info ? Point{info->client.x + clientPoint.x, info->client.y + clientPoint.y} : clientPoint;
    m_desktop.moveCursor(screen);
    if (!waiter.wait(200))
        return false;
    m_desktop.foregroundClick(screen);
    return true;
}

bool WeChatGroupChannel::backgroundPaste(WindowInput& input, Progress& progress, const std::string& where,
                                         Waiter& waiter)
{
    // Four pauses while the window's Ctrl state is set up, one after the key.
    for (int step = 0; step < 4; ++step) {
        if (!waiter.wait(200))
            return false;
    }
    return pasteKeys(input, where, &progress, waiter) && waiter.wait(200);
}

bool WeChatGroupChannel::pasteKeys(WindowInput& input, const std::string& where, Progress* progress,
                                   Waiter& waiter)
{
    const std::size_t reads = m_clipboard.readsSinceSet();
    if (!input.paste())
        return false;
    // From the paste key into the chat on, the group may hold part of the message.
    if (progress != nullptr)
        progress->touched = true;
    // Nothing is written to the clipboard again before the client has read this paste.
    return PasteRead::await(m_clipboard, reads, waiter, m_log, where);
}

bool WeChatGroupChannel::copyPicture(const std::string& path)
{
    // The result tells only whether this first form was written, not whether the plain image below
    // was; copyForPaste accepts either.
    const bool rich = m_clipboard.set(ClipboardMessage::picture(path));
    if (!rich)
        m_clipboard.setImageFile(path);
    return rich;
}

bool WeChatGroupChannel::copyForPaste(const std::string& path)
{
    // Never the picture the clipboard held before: each write is checked.
    if (m_clipboard.set(ClipboardMessage::picture(path)) || m_clipboard.setImageFile(path))
        return true;
    m_log.add("写入剪贴板失败，跳过这次粘贴（图片 " + path + "）");
    return false;
}

std::string WeChatGroupChannel::prepareText(const std::string& message, const WeChatOptions& options)
{
    // Blank lines are removed last, so lines emptied by the token and marker steps, or by a
    // picture replaced with a space, go as well.
    std::string text = options.noToken ? m_filters.stripTokenLines(message) : message;
    return withoutBlankLines(ImageMarkup::removeMarkers(text));
}

bool WeChatGroupChannel::putTextOnClipboard(const std::string& message, const WeChatOptions& options)
{
    // With HTML pictures the pictures still in the message travel with the text.
    const std::vector<std::string> pictures = m_config.desktop.wechatPictures == PictureMode::Html
                                                  ? ImageMarkup::paths(message)
                                                  : std::vector<std::string>{};
    std::string withoutPictures = message;
    const std::vector<ImageMarkup::Picture> markups = ImageMarkup::pictures(message);
    for (auto markup = markups.rbegin(); markup != markups.rend(); ++markup)
        withoutPictures.replace(markup->begin, markup->end - markup->begin, 1, ' ');
    std::string text = options.noText ? std::string() : prepareText(withoutPictures, options);
    if (options.emojiToken && !options.noToken)
        text = m_filters.frameToken(text);
    ClipboardContent content =
        pictures.empty() ? ClipboardMessage::text(text)
                         : ClipboardMessage::messageWithPicture(ImageMarkup::lines(pictures) + "\r\n" + text);
    if (text.empty())
        content.text.reset();
    std::string dropped;
    if (ClipboardMessage::setMessage(m_clipboard, content, dropped)) {
        if (!dropped.empty())
            m_log.add("图片无法读取，这次粘贴不另附图片（" + dropped + "）");
        return true;
    }
    m_log.add("写入剪贴板失败，跳过这次粘贴（文字）");
    return false;
}

std::string WeChatGroupChannel::titleOf(WindowId window) const
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    return info ? info->title : std::string();
}

// No value means the window is gone; both ways of sending then leave the group without a log line.
std::optional<WeChatGroupChannel::Size> WeChatGroupChannel::clientSize(WindowId window) const
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    if (!info)
        return std::nullopt;
    return Size{info->client.width, info->client.height};
}

std::optional<std::size_t> WeChatGroupChannel::addGroups(GroupList& list, const NamesDialog& askNames)
{
    // The background way takes the groups from open chat windows and replaces the list after
    // asking. The foreground way needs no such windows, so the names are typed in and added to
    // what the list holds.
    if (!m_options().background)
        return addTyped(list, askNames);
    if (m_dialog.ask("将会清空微信群列表，是否确继续？", true, std::string(kQuestionTitle)) !=
        MessageDialog::kOk)
        return std::nullopt;
    return addFromChatWindows(list);
}

std::size_t WeChatGroupChannel::addFromChatWindows(GroupList& list)
{
    list.clear();
    const DesktopProfile& desktop = m_config.desktop;
    // Looked up once before the loop. Without a main window the value is empty, equals no id and
    // excludes nothing.
    const std::optional<WindowId> main = findMainWindow();
    for (const WindowInfo& w : m_desktop.windows()) {
        // The Linux client's main window has the chat windows' class: it is no group.
        if (!WindowClass::holds(w, desktop.wechatChatClass) || w.id == main)
            continue;
        list.append(w.title);
        m_desktop.move(w.id, {0, 0});
    }
    return list.size();
}

std::optional<std::size_t> WeChatGroupChannel::addTyped(GroupList& list, const NamesDialog& askNames)
{
    const std::optional<std::string> typed = askNames();
    if (!typed)
        return std::nullopt;
    // "A\n\nB" gives three lines: two names are appended and returned as the result, while the log
    // line says 3.
    const std::vector<std::string> lines = splitLines(*typed);
    std::size_t added = 0;
    for (const std::string& line : lines) {
        if (line.empty())
            continue;
        list.append(line);
        ++added;
    }
    // The count the user sees is that of the lines, empty ones included.
    m_log.add("添加微信群完成，添加群数：" + std::to_string(lines.size()) + " 个！");
    return added;
}
