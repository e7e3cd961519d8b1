#pragma once

#include "compose/MessageComposer.h"
#include "settings/Settings.h"

#include <string>
#include <string_view>

// The text options each channel applies to a converted message, in the channel's order. Link
// lines ("Q群不发连接", "微信不发链接") are removed by the caller with the link resolver before
// these steps.
class ChannelTextFilter {
public:
    explicit ChannelTextFilter(const MessageComposer& composer);

    // QQ, on the channel text before composition: "Q群不发淘口令".
    std::string qqText(const Settings& settings, std::string_view channelText) const;

    // WeChat, on the composed message before its pictures are taken out: "微信开启随机表情"
    // (picture lines keep their form).
    std::string weChatMessage(const Settings& settings, std::string_view message) const;
    // WeChat, the text sent after the pictures: "微信不发淘口令", every leftover picture marker
    // removed, blank lines dropped.
    std::string weChatText(const Settings& settings, std::string_view message) const;
    // WeChat, the prepared text onto the clipboard: framed token emoji when "微信随机表情淘口令"
    // is on and "微信不发淘口令" off, else plain text.
    bool weChatCopy(const Settings& settings, std::string_view text) const;

    // Mobile Taobao, on the channel text plus suffix: "手淘随机表情", then "手淘不发淘口令".
    std::string mobileTaobaoText(const Settings& settings, std::string_view textWithSuffix) const;

private:
    const MessageComposer& m_composer;
};
