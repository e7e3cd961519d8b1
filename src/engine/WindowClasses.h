#pragma once

#include "channels/DesktopProfile.h"

#include <string>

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

    static WindowClasses from(const DesktopProfile& desktop);
    static WindowClasses from(const ServiceConfig& services);
};
