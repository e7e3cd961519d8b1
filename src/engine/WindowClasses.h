#pragma once

#include "channels/DesktopProfile.h"
#include "channels/WeChatGroupChannel.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct ServiceConfig;

// What the engine looks for on the desktop before and while posting: the chat clients' window
// classes, the WeChat main window's title, and how each channel's input reaches its windows
// (configuration, with the Linux clients' values as defaults).
struct WindowClasses {
    std::string qq = "QQ";
    std::string wechatMain = "wechat";
    std::string wechatChat = "wechat";
    std::string wechatMainTitle = "微信";
    InputMode qqInput = InputMode::Background;
    InputMode wechatInput = InputMode::Background;

    // The WeChat main window, and a group's own chat window (never the main window; with
    // reachableBy only one that input of that mode reaches), as the WeChat channel tells them apart.
    std::optional<WindowId> wechatMainWindow(const std::vector<WindowInfo>& windows) const;
    std::optional<WindowId> wechatChatWindow(const std::vector<WindowInfo>& windows, std::string_view group,
                                             std::optional<InputMode> reachableBy = {}) const;

    static WindowClasses from(const DesktopProfile& desktop);
    static WindowClasses from(const ServiceConfig& services);
};
