#pragma once

#include "compose/MessageComposer.h"
#include "engine/MessageFilters.h"

#include <functional>

// The engine's message texts from the message composer; the link-line removal belongs to the link
// resolver and is handed in.
class ComposerMessageFilters : public MessageFilters {
public:
    using LinkLineFilter = std::function<std::string(std::string_view)>;

    ComposerMessageFilters(const MessageComposer& composer, LinkLineFilter stripLinkLines);

    std::string messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                              std::string_view activityText) override;
    std::string stripTokenLines(std::string_view text) override;
    std::string stripLinkLines(std::string_view text) override;

private:
    const MessageComposer& m_composer;
    LinkLineFilter m_stripLinkLines;
};
