#pragma once

#include "engine/MessageFilters.h"

#include <string>
#include <string_view>

// How a prepared entry becomes the message posted to one group.
namespace EntryMessage {

// Empty once spaces (ASCII and full-width), tabs and line breaks are removed.
bool blank(std::string_view text);

// CR LF + a bottom-text alternative when 编辑框_底部文字 is not blank; a non-blank group tail
// replaces it (as stored, spaces kept); the activity suffix comes last.
std::string suffix(MessageFilters& filters, std::string_view bottomSetting, std::string_view tail,
                   std::string_view activitySuffix);

// The picture markup, CR LF, the text and the suffix; without pictures the text and the suffix.
std::string compose(std::string_view pictureMarkup, std::string_view text, std::string_view suffix);

} // namespace EntryMessage
