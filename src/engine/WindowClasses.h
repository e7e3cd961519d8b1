#pragma once

#include <string>

struct ServiceConfig;

// The chat clients' window classes (configuration, with the clients' own names as defaults) and
// the title the engine looks for on the WeChat main window.
struct WindowClasses {
    static constexpr const char* kWeChatMainTitle = "微信";
    // The QQ client merges chats into one window titled like "群A等3个会话"; we cannot post into it.
    static constexpr const char* kQqMergedTitle = "个会话";

    std::string qq = "TXGuiFoundation";
    std::string wechatMain = "WeChatMainWndForPC";
    std::string wechatChat = "ChatWnd";

    static WindowClasses from(const ServiceConfig& services);
};
