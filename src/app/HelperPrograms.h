#pragma once

#include <filesystem>
#include <string_view>

class AppPaths;
struct ServiceConfig;

// The helper programs the program carries. They are installed beside the program (a build tree,
// a portable folder) or in an installed program's helper folder (InstallLayout); at every start
// the helpers' names in the program folder (services.ini's RUdiz/RudozurAzeza,
// RUdiz/shoutaologin, RUdiz/hdtj) are made afresh as links to them, so the login helper knows
// which login it is by the name it was started under, and every helper is found and ended by
// that path, which is this program folder's alone.
namespace HelperPrograms {

inline constexpr std::string_view kLoginProgram = "xuediao-login";
inline constexpr std::string_view kDealsProgram = "xuediao-deals";
// Reads workbooks for the program (FreexlWorkbookReader); never named in the program folder.
inline constexpr std::string_view kWorkbookProgram = "xuediao-workbook";

// Where a helper program is installed for the program at executable; empty when nowhere.
std::filesystem::path installed(const std::filesystem::path& executable, std::string_view program);
// Where the login helper is installed for the program at executable; empty when nowhere.
std::filesystem::path installedLogin(const std::filesystem::path& executable);
// Replaces each configured login helper that lies in the program folder with a link to the
// installed one. Nothing is touched when none is installed or a helper is configured elsewhere.
void linkLogins(const AppPaths& paths, const ServiceConfig& services,
                const std::filesystem::path& executable);
// The same for the recommended-deals helper.
void linkDeals(const AppPaths& paths, const ServiceConfig& services, const std::filesystem::path& executable);

} // namespace HelperPrograms
