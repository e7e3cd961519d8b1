#include "app/HelperPrograms.h"

#include "settings/AppPaths.h"
#include "settings/InstallLayout.h"
#include "settings/ServiceConfig.h"

#include <system_error>

namespace fs = std::filesystem;

namespace HelperPrograms {

fs::path installedLogin(const fs::path& executable)
{
    std::error_code ec;
    const fs::path candidate = InstallLayout::forExecutable(executable).helper(kLoginProgram);
    return fs::is_regular_file(candidate, ec) ? candidate : fs::path();
}

void linkLogins(const AppPaths& paths, const ServiceConfig& services, const fs::path& executable)
{
    const fs::path target = installedLogin(executable);
    if (target.empty()) {
        return;
    }
    for (const std::string* configured : {&services.allianceLoginHelper, &services.mobileLoginHelper}) {
        if (configured->empty() || fs::path(*configured).is_absolute()) {
            continue;
        }
        const fs::path link = paths.helperProgram(*configured);
        std::error_code ec;
        fs::create_directories(link.parent_path(), ec);
        fs::remove(link, ec);
        fs::create_symlink(fs::absolute(target, ec), link, ec);
    }
}

} // namespace HelperPrograms
