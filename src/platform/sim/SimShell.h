#pragma once

#include "platform/Clock.h"
#include "platform/Shell.h"
#include "platform/sim/SimDesktop.h"

#include <mutex>

struct SimShellOpen {
    std::string target;
    std::int64_t at = 0;
};

// Shortcut folders that exist only in memory, and a record of everything opened. Opening a QQ
// group shortcut opens that group's chat window on the simulated desktop (unless one is open).
class SimShell : public Shell {
public:
    SimShell(const Clock& clock, SimDesktop& desktop);

    bool open(const std::string& pathOrAddress) override;
    std::vector<std::string> listShortcuts(const std::string& folder) override;
    std::optional<Shortcut> resolveShortcut(const std::string& shortcutPath) override;

    // Adds folder/<group>.desktop, a shortcut that starts qqProgram and opens the group.
    std::string addQqGroupShortcut(const std::string& folder, const std::string& group,
                                   const std::string& qqProgram = "/opt/qq/qq");
    std::vector<SimShellOpen> opened() const;

private:
    struct Entry {
        std::string folder;
        Shortcut shortcut;
        std::string group;
    };

    mutable std::mutex m_mutex;
    const Clock& m_clock;
    SimDesktop& m_desktop;
    std::vector<Entry> m_shortcuts;
    std::vector<SimShellOpen> m_opened;
};
