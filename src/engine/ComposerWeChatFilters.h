/*
 * Adapts the shared message composer to the filter interface of the WeChat channel, holding no
 * text between calls.
 */
#pragma once

#include "channels/WeChatTextFilters.h"
#include "compose/MessageComposer.h"

// The WeChat channel's text filters from the message composer.
class ComposerWeChatFilters : public WeChatTextFilters {
public:
    explicit ComposerWeChatFilters(const MessageComposer& composer);

    std::string addLineEmoji(const std::string& text) override;
    std::string stripTokenLines(const std::string& text) override;
    bool emojiToken(const std::string& text) override;

private:
    // Borrowed, so the composer must outlive the filters.
    const MessageComposer& m_composer;
};
