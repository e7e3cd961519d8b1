#include "channels/WeChatGroupChannel.h"

#include "channels/QqGroupChannel.h"
#include "compose/ImageMarkup.h"
#include "text/TextUtil.h"

#include <charconv>
#include <cmath>
#include <utility>
#include <vector>

namespace {

constexpr std::string_view kQuestionTitle = "提示：";
constexpr Point kSearchBox{200, 30};
constexpr Point kFirstHit{150, 125};
constexpr Point kInputFromCorner{200, 80};     // from the client's bottom-right corner
constexpr Point kSendButtonFromCorner{50, 25}; // likewise
constexpr int kSearchClearPasses = 3;
constexpr int kBackspacesPerPass = 20;

Point fromCorner(int width, int height, Point offset)
{
    return {width - offset.x, height - offset.y};
}

// A delay option: a decimal number of seconds; anything else waits nothing.
std::int64_t delayMillis(std::string_view seconds)
{
    while (!seconds.empty() && seconds.front() == ' ')
        seconds.remove_prefix(1);
    double value = 0;
    const std::from_chars_result parsed =
        std::from_chars(seconds.data(), seconds.data() + seconds.size(), value);
    if (parsed.ec != std::errc() || !std::isfinite(value) || value <= 0)
        return 0;
    return static_cast<std::int64_t>(std::llround(value * 1000));
}

bool isBlankLine(std::string_view line)
{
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
    while (true) {
        const std::size_t lf = text.find('\n', from);
        std::string_view line =
            text.substr(from, lf == std::string_view::npos ? std::string_view::npos : lf - from);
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
        if (!result.empty())
            result += "\r\n";
        result += line;
    }
    return result;
}

std::string htmlEscaped(std::string_view text)
{
    std::string result;
    for (char c : text) {
        switch (c) {
        case '&':
            result += "&amp;";
            break;
        case '"':
            result += "&quot;";
            break;
        case '<':
            result += "&lt;";
            break;
        case '>':
            result += "&gt;";
            break;
        default:
            result += c;
        }
    }
    return result;
}

} // namespace

WeChatOptions WeChatOptions::fromSettings(const Settings& s)
{
    return {s.选择框_后台微信,       s.选择框_微信随机表情,       s.选择框_微信不发文字,
            s.选择框_微信不发淘口令, s.选择框_微信开启表情淘口令, s.编辑框_微信延迟群名,
            s.编辑框_微信延迟图片};
}

WeChatChannelConfig WeChatChannelConfig::fromServices(const ServiceConfig& services)
{
    return {services.wechatMainClass, services.wechatChatClass};
}

WeChatGroupChannel::WeChatGroupChannel(Desktop& desktop, Clipboard& clipboard, MessageDialog& dialog,
                                       ActivityLog& log, WeChatTextFilters& filters, OptionsSource options,
                                       WeChatChannelConfig config)
    : m_desktop(desktop), m_clipboard(clipboard), m_dialog(dialog), m_log(log), m_filters(filters),
      m_options(std::move(options)), m_config(std::move(config))
{
}

std::optional<WindowId> WeChatGroupChannel::findMainWindow() const
{
    return QqGroupChannel::findGroupWindow(m_desktop, kMainTitle, m_config.mainClass);
}

std::optional<WindowId> WeChatGroupChannel::findChatWindow(std::string_view group) const
{
    return QqGroupChannel::findGroupWindow(m_desktop, group, m_config.chatClass);
}

bool WeChatGroupChannel::send(WindowId window, std::string message, const std::string& group, Waiter& waiter)
{
    const WeChatOptions options = m_options();
    if (options.randomEmoji)
        message = m_filters.addLineEmoji(message);
    if (options.background)
        return sendBackground(window, std::move(message), options, waiter);
    return sendForeground(window, std::move(message), group, options, waiter);
}

bool WeChatGroupChannel::sendBackground(WindowId window, std::string message, const WeChatOptions& options,
                                        Waiter& waiter)
{
    const std::optional<Size> size = clientSize(window);
    if (!size)
        return !waiter.stopRequested();
    const Point input = fromCorner(size->width, size->height, kInputFromCorner);
    const Point sendButton = fromCorner(size->width, size->height, kSendButtonFromCorner);
    const auto clickSendTwice = [&] {
        m_desktop.backgroundClick(window, sendButton);
        if (!waiter.wait(200))
            return false;
        m_desktop.backgroundClick(window, sendButton);
        return waiter.wait(200);
    };

    m_desktop.backgroundClick(window, input);
    const std::size_t pictures = ImageMarkup::pictures(message).size();
    if (!pastePictures(
            message, [&] { return backgroundPaste(window, waiter); }, waiter))
        return false;
    if (pictures > 0) {
        if (!clickSendTwice())
            return false;
        m_desktop.backgroundEnter(window);
        if (!options.noText && !waiter.wait(delayMillis(options.pictureDelay)))
            return false;
    }
    if (options.noText)
        return true;
    putTextOnClipboard(message, options);
    m_desktop.backgroundClick(window, input);
    if (!waiter.wait(200) || !backgroundPaste(window, waiter) || !waiter.wait(200) || !clickSendTwice())
        return false;
    m_desktop.backgroundEnter(window);
    return true;
}

bool WeChatGroupChannel::sendForeground(WindowId window, std::string message, const std::string& group,
                                        const WeChatOptions& options, Waiter& waiter)
{
    m_clipboard.setText(group);
    const std::optional<Size> size = clientSize(window);
    if (!size)
        return !waiter.stopRequested();
    m_desktop.activate(window);

    for (int pass = 0; pass < kSearchClearPasses; ++pass) {
        if (!foregroundClick(window, kSearchBox, waiter) || !waiter.wait(200))
            return false;
        for (int i = 0; i < kBackspacesPerPass; ++i)
            press({Key::Backspace});
    }
    if (!waiter.wait(200) || !foregroundClick(window, kSearchBox, waiter) || !waiter.wait(200))
        return false;
    press({Key::Control, Key::V});
    if (!waiter.wait(delayMillis(options.nameDelay)))
        return false;
    if (!foregroundClick(window, kFirstHit, waiter) || !waiter.wait(200))
        return false;
    press({Key::Enter});
    if (!waiter.wait(200))
        return false;

    const Point input = fromCorner(size->width, size->height, kInputFromCorner);
    if (!foregroundClick(window, input, waiter))
        return false;
    const std::size_t pictures = ImageMarkup::pictures(message).size();
    const auto paste = [&] {
        press({Key::Control, Key::V});
        return true;
    };
    if (!pastePictures(message, paste, waiter))
        return false;
    if (pictures > 0) {
        press({Key::Enter});
        if (!options.noText && !waiter.wait(delayMillis(options.pictureDelay)))
            return false;
    }
    if (options.noText)
        return true;
    putTextOnClipboard(message, options);
    m_desktop.backgroundClick(window, input);
    if (!waiter.wait(200))
        return false;
    press({Key::Control, Key::V});
    if (!waiter.wait(200))
        return false;
    press({Key::Enter});
    return true;
}

bool WeChatGroupChannel::pastePictures(std::string& message, const std::function<bool()>& paste,
                                       Waiter& waiter)
{
    const std::vector<ImageMarkup::Picture> markups = ImageMarkup::pictures(message);
    std::vector<std::string> raw;
    for (const ImageMarkup::Picture& markup : markups)
        raw.push_back(message.substr(markup.begin, markup.end - markup.begin));
    for (std::size_t i = 0; i < markups.size(); ++i) {
        copyPicture(markups[i].path);
        if (!waiter.wait(200) || !paste())
            return false;
        // Its line then drops out of the text as a blank line.
        if (const std::size_t at = message.find(raw[i]); at != std::string::npos)
            message.replace(at, raw[i].size(), 1, ' ');
        if (markups.size() > 1 && !waiter.wait(200))
            return false;
    }
    return true;
}

bool WeChatGroupChannel::foregroundClick(WindowId window, Point clientPoint, Waiter& waiter)
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    const Point screen =
        info ? Point{info->client.x + clientPoint.x, info->client.y + clientPoint.y} : clientPoint;
    m_desktop.moveCursor(screen);
    if (!waiter.wait(200))
        return false;
    m_desktop.foregroundClick(screen);
    return true;
}

bool WeChatGroupChannel::backgroundPaste(WindowId window, Waiter& waiter)
{
    // Four pauses while the window's Ctrl state is set up, one after the key.
    for (int step = 0; step < 4; ++step) {
        if (!waiter.wait(200))
            return false;
    }
    m_desktop.backgroundPaste(window);
    return waiter.wait(200);
}

void WeChatGroupChannel::press(std::initializer_list<Key> keys)
{
    m_desktop.pressKeys(std::vector<Key>(keys));
}

bool WeChatGroupChannel::copyPicture(const std::string& path)
{
    const bool rich = m_clipboard.setHtml(pictureHtml(path), path);
    if (!rich)
        m_clipboard.setImageFile(path);
    return rich;
}

std::string WeChatGroupChannel::pictureHtml(const std::string& path)
{
    return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Copy Gif Image</title>\r\n</head>\r\n\r\n<body>\r\n"
           "<img src=\"" +
           htmlEscaped(path) + "\"  alt=\"\" id=\"img\" />\r\n</body>\r\n\r\n</html>";
}

std::string WeChatGroupChannel::prepareText(const std::string& message, const WeChatOptions& options)
{
    std::string text = options.noToken ? m_filters.stripTokenLines(message) : message;
    return withoutBlankLines(ImageMarkup::removeMarkers(text));
}

void WeChatGroupChannel::putTextOnClipboard(const std::string& message, const WeChatOptions& options)
{
    const std::string text = prepareText(message, options);
    if (options.emojiToken && !options.noToken)
        m_filters.emojiToken(text);
    else
        m_clipboard.setText(text);
}

std::optional<WeChatGroupChannel::Size> WeChatGroupChannel::clientSize(WindowId window) const
{
    const std::optional<WindowInfo> info = m_desktop.window(window);
    if (!info)
        return std::nullopt;
    return Size{info->client.width, info->client.height};
}

std::optional<std::size_t> WeChatGroupChannel::addGroups(GroupList& list, const NamesDialog& askNames)
{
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
    const std::string lowerClass = TextUtil::toLowerAscii(m_config.chatClass);
    for (const WindowInfo& w : m_desktop.windows()) {
        if (TextUtil::toLowerAscii(w.className).find(lowerClass) == std::string::npos)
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
