#pragma once

#include "platform/Desktop.h"
#include "settings/ServiceConfig.h"

#include <string>
#include <string_view>
#include <vector>

// How a channel's pictures travel to the client.
enum class PictureMode {
    Separate, // each picture its own paste before the text
    Html,     // inside the text's HTML paste, as <img src="file://...">
};

// The key that sends the message in a chat client's input box, as the client is set up.
enum class SendKeys {
    Enter,
    CtrlEnter, // Enter then adds a line
};

// The chord of the send key.
std::vector<Key> sendChord(SendKeys keys);

// What the chat clients look like on the desktop and how the channels reach them: the
// services.ini [desktop] values, read once, with the Linux clients' values as defaults.
struct DesktopProfile {
    std::string qqClass = "QQ";
    std::string wechatMainClass = "wechat";
    std::string wechatChatClass = "wechat";
    std::string wechatMainTitle = "微信";
    std::string qqMergedMark = "个会话";
    Point qqInputBox{300, 80};      // x from the left, y up from the bottom of the client area
    int qqMinWindowSize = 400;      // 添加QQ群 takes windows larger than this in both directions
    Point wechatSearchBox{200, 30}; // from the client area's top-left
    Point wechatFirstHit{150, 125};
    Point wechatInputBox{200, 80}; // left and up from the client area's bottom-right corner
    Point wechatSendButton{50, 25};
    PictureMode qqPictures = PictureMode::Separate;
    PictureMode wechatPictures = PictureMode::Separate;
    InputMode qqInput = InputMode::Background;
    InputMode wechatInput = InputMode::Background;
    SendKeys qqSendKeys = SendKeys::Enter;
    SendKeys wechatSendKeys = SendKeys::Enter;

    // An empty value is the default; a value that cannot be read is the default too, and
    // problems (when given) gets a line for the activity log about it.
    static DesktopProfile fromServices(const ServiceConfig& services,
                                       std::vector<std::string>* problems = nullptr);

    bool operator==(const DesktopProfile&) const = default;
};

// Window classes are matched against both parts of WM_CLASS, without regard to ASCII letter case.
namespace WindowClass {
// Either part equals the class.
bool is(const WindowInfo& window, std::string_view windowClass);
// Either part holds the class.
bool holds(const WindowInfo& window, std::string_view windowClass);
// Both name the same class.
bool same(std::string_view a, std::string_view b);
} // namespace WindowClass

// Whether input of that mode can reach the window. Foreground input activates the window first,
// which brings back one the window manager minimised or keeps on another workspace; events sent
// to a window are not made for one that is out of sight, so background input takes a window
// that is shown, or minimised (it was always posted into).
bool reachableBy(const WindowInfo& window, InputMode mode);
