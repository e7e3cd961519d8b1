/*
 * Hands each filter call to the message composer: line emoji with the WeChat list and token
 * framing through the referenced instance, which must outlive this object, token-line stripping
 * through a static method.
 */
#include "channels/WeChatComposerFilters.h"

#include "compose/EmojiLists.h"

WeChatComposerFilters::WeChatComposerFilters(const MessageComposer& composer) : m_composer(composer) {}

std::string WeChatComposerFilters::addLineEmoji(const std::string& text)
{
    return m_composer.addLineEmoji(text, EmojiLists::kWeChat, true);
}

std::string WeChatComposerFilters::stripTokenLines(const std::string& text)
{
    return MessageComposer::stripTokenLines(text);
}

std::string WeChatComposerFilters::frameToken(const std::string& text)
{
    return m_composer.frameToken(text);
}
