#include "compose/ChannelTextFilter.h"

#include "compose/EmojiLists.h"
#include "compose/ImageMarkup.h"

ChannelTextFilter::ChannelTextFilter(const MessageComposer& composer) : m_composer(composer) {}

std::string ChannelTextFilter::qqText(const Settings& settings, std::string_view channelText) const
{
    if (settings.选择框_Q群不发淘口令) {
        return MessageComposer::stripTokenLines(channelText);
    }
    return std::string(channelText);
}

std::string ChannelTextFilter::weChatMessage(const Settings& settings, std::string_view message) const
{
    if (settings.选择框_微信随机表情) {
        return m_composer.addLineEmoji(message, EmojiLists::kWeChat, true);
    }
    return std::string(message);
}

std::string ChannelTextFilter::weChatText(const Settings& settings, std::string_view message) const
{
    std::string text(message);
    if (settings.选择框_微信不发淘口令) {
        text = MessageComposer::stripTokenLines(text);
    }
    return MessageComposer::dropBlankLines(ImageMarkup::removeMarkers(text));
}

bool ChannelTextFilter::weChatCopy(const Settings& settings, std::string_view text) const
{
    if (settings.选择框_微信开启表情淘口令 && !settings.选择框_微信不发淘口令) {
        return m_composer.emojiToken(text);
    }
    return m_composer.copyPlainText(text);
}

std::string ChannelTextFilter::mobileTaobaoText(const Settings& settings,
                                                std::string_view textWithSuffix) const
{
    std::string text(textWithSuffix);
    if (settings.选择框_手淘随机表情) {
        text = m_composer.addLineEmoji(text, EmojiLists::kMobileTaobao, false);
    }
    if (settings.选择框_手淘不发淘口令) {
        text = MessageComposer::stripTokenLines(text);
    }
    return text;
}
