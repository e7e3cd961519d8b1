#pragma once

#include "channels/WeChatTextFilters.h"
#include "compose/MessageComposer.h"

// The WeChat channel's text filters, done by the message composer with the WeChat emoji.
class WeChatComposerFilters : public WeChatTextFilters {
public:
    explicit WeChatComposerFilters(const MessageComposer& composer);

    std::string addLineEmoji(const std::string& text) override;
    std::string stripTokenLines(const std::string& text) override;
    std::string frameToken(const std::string& text) override;

private:
    const MessageComposer& m_composer;
};
