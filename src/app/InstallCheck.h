#pragma once

#include <filesystem>
#include <string>

class InstallLayout;

// What "xuediao --check-install" prints once the program has started: where it keeps the user's
// program folder, and where it found its helper programs and each of its data files. One
// "key: value" line each, for a person or a packaging test to read.
namespace InstallCheck {

std::string report(const InstallLayout& layout, const std::filesystem::path& programFolder);

} // namespace InstallCheck
