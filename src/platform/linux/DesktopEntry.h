#pragma once

#include <string>
#include <string_view>
#include <vector>

// What a .desktop shortcut file says: its name and what it starts (a program with arguments,
// or for a link the address).
struct DesktopEntry {
    std::string name;
    std::string program;
    std::vector<std::string> arguments;
    std::string url;

    // Reads the [Desktop Entry] group; Exec is split into words by the desktop-entry quoting
    // rules, with its field codes (%f, %u, ...) left out. Missing keys stay empty.
    static DesktopEntry parse(std::string_view text);
    static std::vector<std::string> splitExec(std::string_view exec);
};
