/*
 * Turns the group-list message into tickable items and the ticked items back into one text,
 * without keeping state between the two.
 */
#include "sources/GroupChoice.h"

namespace GroupChoice {

std::vector<Item> items(std::string_view groupList, std::string_view monitoredGroups)
{
    std::string text(groupList);
    // Each search starts again from the front, so a tag that forms when the text around an erased
    // one closes up is removed too.
    for (std::size_t at; (at = text.find(kListTag)) != std::string::npos;) {
        text.erase(at, kListTag.size());
    }
    std::vector<Item> out;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find("\r\n");
        const std::string_view line = rest.substr(0, end);
        rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 2);
        const std::size_t first = line.find(kSeparator);
        if (first == std::string_view::npos) {
            continue;
        }
        const std::string_view number = line.substr(0, first);
        // The number ends at the first separator and the name starts after the last, so fields
        // between them are dropped: "12=-=-=-=x=-=-=-=A" gives "（12）A".
        const std::string_view name = line.substr(line.rfind(kSeparator) + kSeparator.size());
        if (number.empty() || name.empty()) {
            continue;
        }
        out.push_back({"（" + std::string(number) + "）" + std::string(name),
                       monitoredGroups.find(number) != std::string_view::npos});
    }
    return out;
}

std::string join(const std::vector<std::string>& tickedItems)
{
    std::string text;
    for (const std::string& item : tickedItems) {
        text += item + "\r\n";
    }
    return text;
}

} // namespace GroupChoice
