/*
 * Opens files, addresses and shortcuts by starting programs through Spawn without waiting for
 * them. Ordinary targets go to the opener; a shortcut is first read by resolveShortcut, which
 * checks its size, parses it and looks its program up in PATH. The results of open tell only
 * whether a program could be started, not how it fared.
 */
#include "platform/linux/LinuxShell.h"

#include "platform/linux/DesktopEntry.h"
#include "platform/linux/Spawn.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

namespace {

namespace fs = std::filesystem;

// Limits how much resolveShortcut will read into memory.
constexpr std::size_t kMaxShortcutSize = 64 * 1024;

bool isShortcut(const fs::path& path)
{
    // "Game.DESKTOP" counts as a shortcut; a file named just ".desktop" does not, since a leading
    // dot starts no extension.
    std::string ext = path.extension().string();
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".desktop";
}

// A program name without '/' as PATH finds it; unchanged when it is not found.
std::string onPath(const std::string& program)
{
    const char* path = std::getenv("PATH");
    if (program.empty() || program.find('/') != std::string::npos || !path)
        return program;
    std::string_view dirs = path;
    while (true) {
        const std::size_t colon = dirs.find(':');
        const std::string dir(dirs.substr(0, colon));
        // An empty PATH element means the current folder: with "/bin::/opt", the second candidate
        // is "./" plus the program.
        const std::string candidate = (dir.empty() ? "." : dir) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
        if (colon == std::string_view::npos)
            return program;
        dirs.remove_prefix(colon + 1);
    }
}

} // namespace

LinuxShell::LinuxShell(std::string opener) : m_opener(std::move(opener)) {}

bool LinuxShell::open(const std::string& pathOrAddress)
{
    if (pathOrAddress.empty())
        return false;
    if (isShortcut(pathOrAddress)) {
        const auto shortcut = resolveShortcut(pathOrAddress);
        // A link entry has an address and no arguments, so it needs the opener; an entry with a
        // program is started directly below.
        if (shortcut && !shortcut->target.empty() && shortcut->arguments.empty() &&
            shortcut->target.find("://") != std::string::npos)
            return Spawn::detached(m_opener, {shortcut->target}).has_value();
        if (shortcut && !shortcut->target.empty())
            return Spawn::detached(shortcut->target, shortcut->arguments).has_value();
        return false;
    }
    // A relative name starting with '-' would read as an option.
    const std::string target = pathOrAddress.front() == '-' ? "./" + pathOrAddress : pathOrAddress;
    return Spawn::detached(m_opener, {target}).has_value();
}

std::vector<std::string> LinuxShell::listShortcuts(const std::string& folder)
{
    std::vector<std::string> paths;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        // The name is tested first, which spares a file lookup for the rest. Folders named like
        // shortcuts and dangling links are dropped, and an unreadable folder gives an empty list.
        if (isShortcut(entry.path()) && entry.is_regular_file(ec))
            paths.push_back(entry.path().string());
    }
    return paths;
}

std::optional<Shortcut> LinuxShell::resolveShortcut(const std::string& shortcutPath)
{
    std::error_code ec;
    const auto size = fs::file_size(shortcutPath, ec);
    // file_size also fails for a missing file or a folder, so both end here.
    if (ec || size > kMaxShortcutSize)
        return std::nullopt;
    std::ifstream in(shortcutPath, std::ios::binary);
    if (!in)
        return std::nullopt;
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const DesktopEntry entry = DesktopEntry::parse(text);
    if (entry.program.empty() && entry.url.empty())
        return std::nullopt;
    Shortcut shortcut;
    shortcut.path = shortcutPath;
    shortcut.name = entry.name.empty() ? fs::path(shortcutPath).stem().string() : entry.name;
    // When an entry has both a program and an address, the program wins. Arguments are set only
    // along with a program, so a link keeps none.
    shortcut.target = entry.program.empty() ? entry.url : onPath(entry.program);
    shortcut.arguments = entry.arguments;
    return shortcut;
}
