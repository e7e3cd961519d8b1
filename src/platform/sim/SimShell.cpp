/*
 * Keeps shortcuts and a log of opened targets in memory, under one mutex. Opening a path looks for
 * a shortcut with exactly that path; if it names a group without a chat window, the desktop is
 * asked to open one. Other targets are only logged. Folders are compared without trailing slashes,
 * both when shortcuts are added and when they are listed.
 */
#include "platform/sim/SimShell.h"

#include <algorithm>

namespace {

std::string withoutTrailingSlash(std::string folder)
{
    // The size check keeps the root "/" intact, while "/home/a//" becomes "/home/a".
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

} // namespace

SimShell::SimShell(const Clock& clock, SimDesktop& desktop) : m_clock(clock), m_desktop(desktop) {}

bool SimShell::open(const std::string& pathOrAddress)
{
    // The group is copied out because the iterator may be used only under the lock, and the
    // desktop is called after its release.
    std::string group;
    {
        std::lock_guard lock(m_mutex);
        m_opened.push_back({pathOrAddress, m_clock.nowMillis()});
        auto it = std::find_if(m_shortcuts.begin(), m_shortcuts.end(),
                               [&](const Entry& e) { return e.shortcut.path == pathOrAddress; });
        if (it != m_shortcuts.end())
            group = it->group;
    }
    // An unknown target counts as opened unless it is empty; even the empty one has been logged by
    // now.
    if (group.empty())
        return !pathOrAddress.empty();
    const auto windows = m_desktop.windows();
    const bool open = std::any_of(windows.begin(), windows.end(), [&](const WindowInfo& w) {
        return w.className == SimDesktop::kQqClass && w.title == group;
    });
    if (!open)
        m_desktop.openQqChat(group);
    return true;
}

std::vector<std::string> SimShell::listShortcuts(const std::string& folder)
{
    std::lock_guard lock(m_mutex);
    std::vector<std::string> paths;
    for (const Entry& e : m_shortcuts) {
        if (e.folder == withoutTrailingSlash(folder))
            paths.push_back(e.shortcut.path);
    }
    return paths;
}

std::optional<Shortcut> SimShell::resolveShortcut(const std::string& shortcutPath)
{
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_shortcuts.begin(), m_shortcuts.end(),
                           [&](const Entry& e) { return e.shortcut.path == shortcutPath; });
    if (it == m_shortcuts.end())
        return std::nullopt;
    return it->shortcut;
}

std::string SimShell::addQqGroupShortcut(const std::string& folder, const std::string& group,
                                         const std::string& qqProgram)
{
    std::lock_guard lock(m_mutex);
    const std::string dir = withoutTrailingSlash(folder);
    Shortcut shortcut{dir + "/" + group + ".desktop", group, qqProgram, {}};
    // A path added twice gets two entries: both are listed, but open and resolveShortcut use the
    // first.
    m_shortcuts.push_back({dir, shortcut, group});
    return shortcut.path;
}

std::vector<SimShellOpen> SimShell::opened() const
{
    std::lock_guard lock(m_mutex);
    return m_opened;
}
