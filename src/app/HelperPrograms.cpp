#include "app/HelperPrograms.h"

#include "settings/AppPaths.h"
#include "settings/InstallLayout.h"
#include "settings/ServiceConfig.h"

#include <system_error>

namespace fs = std::filesystem;

namespace HelperPrograms {

fs::path installedLogin(const fs::path& executable)
{
    return installed(executable, kLoginProgram);
}

fs::path installed(const fs::path& executable, std::string_view program)
{
    std::error_code ec;
    const fs::path candidate = InstallLayout::forExecutable(executable).helper(program);
    return fs::is_regular_file(candidate, ec) ? candidate : fs::path();
}

namespace {

// Replaces the configured helper with a link to target, when it lies in the program folder.
void link(const AppPaths& paths, const std::string& configured, const fs::path& target)
{
    if (target.empty() || configured.empty() || fs::path(configured).is_absolute()) {
        return;
    }
    const fs::path name = paths.helperProgram(configured);
    std::error_code ec;
    fs::create_directories(name.parent_path(), ec);
    fs::remove(name, ec);
    fs::create_symlink(fs::absolute(target, ec), name, ec);
}

} // namespace

void linkLogins(const AppPaths& paths, const ServiceConfig& services, const fs::path& executable)
{
    const fs::path target = installedLogin(executable);
    for (const std::string* configured : {&services.allianceLoginHelper, &services.mobileLoginHelper}) {
        link(paths, *configured, target);
    }
}

void linkDeals(const AppPaths& paths, const ServiceConfig& services, const fs::path& executable)
{
    link(paths, services.recommendedDealsHelper, installed(executable, kDealsProgram));
}

} // namespace HelperPrograms
