#include "channels/DesktopProfile.h"

#include "text/TextUtil.h"

#include <charconv>
#include <optional>

namespace {

std::string_view trimmed(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

std::optional<int> number(std::string_view text)
{
    text = trimmed(text);
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value < 0)
        return std::nullopt;
    return value;
}

std::optional<Point> point(std::string_view text)
{
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return std::nullopt;
    const std::optional<int> x = number(text.substr(0, comma));
    const std::optional<int> y = number(text.substr(comma + 1));
    if (!x || !y)
        return std::nullopt;
    return Point{*x, *y};
}

std::optional<PictureMode> pictureMode(std::string_view text)
{
    const std::string word = TextUtil::toLowerAscii(trimmed(text));
    if (word == "separate")
        return PictureMode::Separate;
    if (word == "html")
        return PictureMode::Html;
    return std::nullopt;
}

std::optional<InputMode> inputMode(std::string_view text)
{
    const std::string word = TextUtil::toLowerAscii(trimmed(text));
    if (word == "background")
        return InputMode::Background;
    if (word == "foreground")
        return InputMode::Foreground;
    return std::nullopt;
}

std::optional<SendKeys> sendKeys(std::string_view text)
{
    std::string word;
    for (const char c : TextUtil::toLowerAscii(trimmed(text))) {
        if (c != ' ' && c != '\t')
            word += c;
    }
    if (word == "enter")
        return SendKeys::Enter;
    if (word == "ctrl+enter" || word == "control+enter")
        return SendKeys::CtrlEnter;
    return std::nullopt;
}

// Reads one [desktop] value into a field, keeping the field's default for an empty or unreadable value.
class Reader {
public:
    Reader(const ServiceConfig& services, std::vector<std::string>* problems)
        : m_services(services), m_problems(problems)
    {
    }

    void text(std::string ServiceConfig::*member, std::string& field) const
    {
        if (!(m_services.*member).empty())
            field = m_services.*member;
    }

    template <typename T, typename Parse>
    void parsed(std::string ServiceConfig::*member, T& field, Parse parse) const
    {
        const std::string& value = m_services.*member;
        if (trimmed(value).empty())
            return;
        if (const std::optional<T> read = parse(value)) {
            field = *read;
            return;
        }
        if (m_problems)
            m_problems->push_back("config/services.ini [desktop] " + keyOf(member) + "=" + value +
                                  " 无法识别，已改用默认值：" + defaultOf(member));
    }

private:
    static std::string keyOf(std::string ServiceConfig::*member)
    {
        for (const ServiceConfig::Role& role : ServiceConfig::roles()) {
            if (role.member == member)
                return std::string(role.key);
        }
        return {};
    }

    static std::string defaultOf(std::string ServiceConfig::*member) { return ServiceConfig().*member; }

    const ServiceConfig& m_services;
    std::vector<std::string>* m_problems;
};

bool equalIgnoringCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && TextUtil::toLowerAscii(a) == TextUtil::toLowerAscii(b);
}

bool holdsIgnoringCase(std::string_view text, std::string_view part)
{
    return TextUtil::toLowerAscii(text).find(TextUtil::toLowerAscii(part)) != std::string::npos;
}

} // namespace

DesktopProfile DesktopProfile::fromServices(const ServiceConfig& s, std::vector<std::string>* problems)
{
    DesktopProfile p;
    const Reader read(s, problems);
    read.text(&ServiceConfig::qqChatClass, p.qqClass);
    read.text(&ServiceConfig::wechatMainClass, p.wechatMainClass);
    read.text(&ServiceConfig::wechatChatClass, p.wechatChatClass);
    read.text(&ServiceConfig::wechatMainTitle, p.wechatMainTitle);
    read.text(&ServiceConfig::qqMergedMark, p.qqMergedMark);
    read.parsed(&ServiceConfig::qqInputBox, p.qqInputBox, point);
    read.parsed(&ServiceConfig::qqMinWindowSize, p.qqMinWindowSize, number);
    read.parsed(&ServiceConfig::wechatSearchBox, p.wechatSearchBox, point);
    read.parsed(&ServiceConfig::wechatFirstHit, p.wechatFirstHit, point);
    read.parsed(&ServiceConfig::wechatInputBox, p.wechatInputBox, point);
    read.parsed(&ServiceConfig::wechatSendButton, p.wechatSendButton, point);
    read.parsed(&ServiceConfig::qqPictures, p.qqPictures, pictureMode);
    read.parsed(&ServiceConfig::wechatPictures, p.wechatPictures, pictureMode);
    read.parsed(&ServiceConfig::qqInput, p.qqInput, inputMode);
    read.parsed(&ServiceConfig::wechatInput, p.wechatInput, inputMode);
    read.parsed(&ServiceConfig::qqSendKeys, p.qqSendKeys, sendKeys);
    read.parsed(&ServiceConfig::wechatSendKeys, p.wechatSendKeys, sendKeys);
    return p;
}

std::vector<Key> sendChord(SendKeys keys)
{
    if (keys == SendKeys::CtrlEnter)
        return {Key::Control, Key::Enter};
    return {Key::Enter};
}

bool WindowClass::is(const WindowInfo& window, std::string_view windowClass)
{
    return equalIgnoringCase(window.className, windowClass) ||
           equalIgnoringCase(window.instanceName, windowClass);
}

bool WindowClass::holds(const WindowInfo& window, std::string_view windowClass)
{
    return holdsIgnoringCase(window.className, windowClass) ||
           holdsIgnoringCase(window.instanceName, windowClass);
}

bool WindowClass::same(std::string_view a, std::string_view b)
{
    return equalIgnoringCase(a, b);
}

bool reachableBy(const WindowInfo& window, InputMode mode)
{
    if (window.visible)
        return true;
    if (mode == InputMode::Foreground)
        return window.hidden != WindowHidden::No;
    return window.hidden == WindowHidden::Minimised;
}
