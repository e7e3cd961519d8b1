#include "engine/WindowSearch.h"

#include "text/TextUtil.h"

#include <string>
#include <vector>

namespace {

bool containsIgnoreCase(std::string_view text, std::string_view part)
{
    return TextUtil::findIgnoreCase(text, part) != std::string_view::npos;
}

} // namespace

namespace WindowSearch {

WindowId findGroupWindow(const Desktop& desktop, std::string_view name, std::string_view windowClass)
{
    const std::vector<WindowInfo> windows = desktop.windows();
    for (const WindowInfo& w : windows) {
        if (w.className == windowClass && containsIgnoreCase(w.title, name))
            return w.id;
    }
    for (const WindowInfo& w : windows) {
        if (containsIgnoreCase(w.className, windowClass) && w.title.find(name) != std::string::npos)
            return w.id;
    }
    return 0;
}

WindowId findByTitle(const Desktop& desktop, std::string_view title, std::string_view windowClass)
{
    for (const WindowInfo& w : desktop.windows()) {
        if (w.className == windowClass && w.title == title)
            return w.id;
    }
    return 0;
}

} // namespace WindowSearch
