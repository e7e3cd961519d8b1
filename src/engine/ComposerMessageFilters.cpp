/*
 * Forwards each filter call to the composer or the link resolver and returns the result unchanged,
 * adding no state.
 */
#include "engine/ComposerMessageFilters.h"

#include "affiliate/LinkResolver.h"

// Keeps a reference, not a copy, so the composer must outlive this object.
ComposerMessageFilters::ComposerMessageFilters(const MessageComposer& composer) : m_composer(composer) {}

std::string ComposerMessageFilters::messageSuffix(std::string_view bottomOption, std::string_view groupTail,
                                                  std::string_view activityText)
{
    return m_composer.messageSuffix(bottomOption, groupTail, activityText);
}

std::string ComposerMessageFilters::stripTokenLines(std::string_view text)
{
    return MessageComposer::stripTokenLines(text);
}

std::string ComposerMessageFilters::stripLinkLines(std::string_view text)
{
    return LinkResolver::stripLinkLines(text);
}
