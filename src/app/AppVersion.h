#pragma once

#include <string>
#include <string_view>

namespace AppVersion {

inline constexpr std::string_view kProductName = "雪貂发单软件";
inline constexpr std::string_view kVersion = "5.6";

// " — V 5.6", appended to the window titles.
inline std::string titleSuffix()
{
    return std::string(" — V ") + std::string(kVersion);
}

} // namespace AppVersion
