#include "engine/ComposerWeChatFilters.h"

#include "compose/EmojiLists.h"

ComposerWeChatFilters::ComposerWeChatFilters(const MessageComposer& composer) : m_composer(composer) {}

// Picture lines keep their form: the channel still has to find and paste them.
std::string ComposerWeChatFilters::addLineEmoji(const std::string& text)
{
    return m_composer.addLineEmoji(text, EmojiLists::kWeChat, true);
}

std::string ComposerWeChatFilters::stripTokenLines(const std::string& text)
{
    return MessageComposer::stripTokenLines(text);
}

bool ComposerWeChatFilters::emojiToken(const std::string& text)
{
    return m_composer.emojiToken(text);
}
