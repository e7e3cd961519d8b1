#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The sandbox's command line:
//   --headless      no windows; the activity log goes to stdout and the run ends once every
//                   deal reached every group (also without a display)
//   --deals N       how many deals wait in the send pool (default: the whole catalogue)
//   --root DIR      the program folder to write and run on (default: a temporary folder)
//   --timeout S     headless: fail after S seconds (default 120)
//   --conversion M  the open-platform methods conversions use: "documented" (default) or
//                   "current", the methods the live platform still accepts
//   --help          prints the usage and ends
struct SandboxOptions {
    static constexpr int kDefaultTimeoutSeconds = 120;
    static constexpr int kMaxTimeoutSeconds = 86400;

    bool headless = false;
    bool help = false;
    std::optional<std::size_t> deals;
    std::optional<std::filesystem::path> root;
    int timeoutSeconds = kDefaultTimeoutSeconds;
    bool currentConversion = false;

    // nullopt with error set for a bad command line.
    static std::optional<SandboxOptions> parse(const std::vector<std::string>& args, std::string& error);
    static const char* usage();
};
