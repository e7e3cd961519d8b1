/*
 * Compares the whole status exactly, so a longer text containing one does not match.
 */
#include "engine/EntryPreparer.h"

#include <algorithm>

bool PreparedEntry::stopsLaterChannels(std::string_view status)
{
    return std::find(kStoppingStatuses.begin(), kStoppingStatuses.end(), status) != kStoppingStatuses.end();
}
