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
