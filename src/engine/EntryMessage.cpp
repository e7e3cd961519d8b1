/*
 * Builds a group's message by plain concatenation, in the order picture markup, text, suffix.
 */
#include "engine/EntryMessage.h"

namespace EntryMessage {

bool blank(std::string_view text)
{
    // The full-width space spans several bytes, so it is matched as a prefix, not as one char.
    constexpr std::string_view kFullWidthSpace = "\u3000";
    while (!text.empty()) {
        if (text.front() == ' ' || text.front() == '\t' || text.front() == '\r' || text.front() == '\n')
            text.remove_prefix(1);
        else if (text.starts_with(kFullWidthSpace))
            text.remove_prefix(kFullWidthSpace.size());
        else
            return false;
    }
    return true;
}

// With both the tail and the setting blank, only the activity suffix remains.
std::string suffix(MessageFilters& filters, std::string_view bottomSetting, std::string_view tail,
                   std::string_view activitySuffix)
{
    std::string out;
    if (!blank(tail))
        out.append("\r\n").append(tail);
    else if (!blank(bottomSetting))
        out.append("\r\n").append(filters.bottomText(bottomSetting));
    out.append(activitySuffix);
    return out;
}

// Markup "P", text "T" and suffix "S" give "P\r\nTS"; no separator is added before the suffix,
// which brings its own line break.
std::string compose(std::string_view pictureMarkup, std::string_view text, std::string_view suffix)
{
    std::string out;
    if (!pictureMarkup.empty())
        out.append(pictureMarkup).append("\r\n");
    out.append(text).append(suffix);
    return out;
}

} // namespace EntryMessage
