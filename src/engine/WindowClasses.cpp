#include "engine/WindowClasses.h"

#include "settings/ServiceConfig.h"

WindowClasses WindowClasses::from(const DesktopProfile& desktop)
{
    return {desktop.qqClass,         desktop.wechatMainClass, desktop.wechatChatClass,
            desktop.wechatMainTitle, desktop.qqInput,         desktop.wechatInput};
}

WindowClasses WindowClasses::from(const ServiceConfig& services)
{
    return from(DesktopProfile::fromServices(services));
}

std::optional<WindowId> WindowClasses::wechatMainWindow(const std::vector<WindowInfo>& windows) const
{
    return WeChatGroupChannel::findMainWindow(windows, {wechatMainTitle, wechatMain, wechatChat});
}

std::optional<WindowId> WindowClasses::wechatChatWindow(const std::vector<WindowInfo>& windows,
                                                        std::string_view group,
                                                        std::optional<InputMode> reachableBy) const
{
    return WeChatGroupChannel::findChatWindow(windows, {wechatMainTitle, wechatMain, wechatChat}, group,
                                              reachableBy);
}
