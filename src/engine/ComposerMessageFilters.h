#pragma once

#include "compose/MessageComposer.h"
#include "engine/MessageFilters.h"

// The engine's message texts from the message composer and the link resolver.
class ComposerMessageFilters : public MessageFilters {
public:
    explicit ComposerMessageFilters(const MessageComposer& composer);

    std::string messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                              std::string_view activityText) override;
    std::string stripTokenLines(std::string_view text) override;
    std::string stripLinkLines(std::string_view text) override;

private:
    const MessageComposer& m_composer;
};
