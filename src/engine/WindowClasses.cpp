#include "engine/WindowClasses.h"

#include "settings/ServiceConfig.h"

WindowClasses WindowClasses::from(const ServiceConfig& services)
{
    WindowClasses classes;
    if (!services.qqChatClass.empty())
        classes.qq = services.qqChatClass;
    if (!services.wechatMainClass.empty())
        classes.wechatMain = services.wechatMainClass;
    if (!services.wechatChatClass.empty())
        classes.wechatChat = services.wechatChatClass;
    return classes;
}
