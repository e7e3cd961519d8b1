#include "settings/InstallLayout.h"

#include <string>
#include <system_error>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kName = "xuediao";

fs::path prefixOf(const fs::path& executableDir)
{
    return executableDir.parent_path();
}

} // namespace

InstallLayout InstallLayout::forExecutable(const fs::path& executable)
{
    InstallLayout layout;
    layout.m_executableDir = executable.parent_path();
    std::error_code ec;
    layout.m_installed = layout.m_executableDir.filename() == "bin" &&
                         fs::is_directory(prefixOf(layout.m_executableDir) / "share" / kName, ec);
    return layout;
}

InstallLayout InstallLayout::ofProcess()
{
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return forExecutable(ec ? fs::path() : exe);
}

fs::path InstallLayout::helperDir() const
{
    return m_installed ? prefixOf(m_executableDir) / "lib" / kName : m_executableDir;
}

fs::path InstallLayout::helper(std::string_view name) const
{
    return helperDir() / std::string(name);
}

fs::path InstallLayout::dataDir() const
{
    return m_installed ? prefixOf(m_executableDir) / "share" / kName : fs::path();
}
