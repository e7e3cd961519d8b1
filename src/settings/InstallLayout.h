#pragma once

#include <filesystem>
#include <string_view>

// Where the program's own read-only files are: the helper programs it starts and its data
// (pictures, the tutorial page). An installed program, <prefix>/bin/xuediao beside
// <prefix>/share/xuediao, finds them under its prefix wherever that prefix lies (/usr, /usr/local,
// an unpacked package); a build tree or a portable folder keeps its helpers beside the program
// and uses the data built into it.
class InstallLayout {
public:
    static InstallLayout forExecutable(const std::filesystem::path& executable);
    // The running program, through /proc/self/exe.
    static InstallLayout ofProcess();

    bool installed() const { return m_installed; }
    const std::filesystem::path& executableDir() const { return m_executableDir; }
    // <prefix>/lib/xuediao when installed, else the executable's folder.
    std::filesystem::path helperDir() const;
    std::filesystem::path helper(std::string_view name) const;
    // <prefix>/share/xuediao when installed, else empty: the built-in copy is used.
    std::filesystem::path dataDir() const;

private:
    std::filesystem::path m_executableDir;
    bool m_installed = false;
};
