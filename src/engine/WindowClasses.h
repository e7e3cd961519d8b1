#pragma once

#include <string>

struct ServiceConfig;

// The chat clients' window classes (configuration, with the clients' own names as defaults) and
// the title the engine looks for on the WeChat main window.
struct WindowClasses {
    static constexpr const char* kWeChatMainTitle = "微信";

    std::string qq = "TXGuiFoundation";
    std::string wechatMain = "WeChatMainWndForPC";
    std::string wechatChat = "ChatWnd";

    static WindowClasses from(const ServiceConfig& services);
};
