#pragma once

#include <optional>
#include <string>
#include <vector>

// What a shortcut file starts.
struct Shortcut {
    std::string path;                   // the shortcut file itself
    std::string name;                   // its display name
    std::string target;                 // the program (or address) it starts
    std::vector<std::string> arguments; // the program's arguments
};

// The desktop shell: opening things with their default application, and shortcut files.
class Shell {
public:
    virtual ~Shell() = default;
    // Opens a folder in the file manager, a file or an address with its default application,
    // or starts what a shortcut file starts. False when nothing could be started.
    virtual bool open(const std::string& pathOrAddress) = 0;
    // The shortcut files directly in folder (full paths), in the order the file system lists
    // them; empty when the folder is missing.
    virtual std::vector<std::string> listShortcuts(const std::string& folder) = 0;
    virtual std::optional<Shortcut> resolveShortcut(const std::string& shortcutPath) = 0;
};
