#include "app/HelperPrograms.h"

#include "settings/AppPaths.h"
#include "settings/ServiceConfig.h"

#include <system_error>

namespace fs = std::filesystem;

namespace HelperPrograms {

fs::path installedLogin(const fs::path& executable)
{
    std::error_code ec;
    for (const fs::path& folder : {executable.parent_path(), fs::path(XD_HELPER_DIR)}) {
        const fs::path candidate = folder / kLoginProgram;
        if (!folder.empty() && fs::is_regular_file(candidate, ec)) {
            return candidate;
        }
    }
    return {};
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
