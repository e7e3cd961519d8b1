#pragma once

#include "platform/Shell.h"

// The freedesktop shell: things open with xdg-open, shortcuts are .desktop files. Nothing goes
// through a command line string: every program gets its arguments as they are.
class LinuxShell : public Shell {
public:
    explicit LinuxShell(std::string opener = "xdg-open");

    bool open(const std::string& pathOrAddress) override;
    std::vector<std::string> listShortcuts(const std::string& folder) override;
    std::optional<Shortcut> resolveShortcut(const std::string& shortcutPath) override;

private:
    std::string m_opener;
};
