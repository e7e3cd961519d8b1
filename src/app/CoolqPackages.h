#pragma once

#include "settings/AppPaths.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class Processes;
class Waiter;

// The two QQ-bot bridge packages the program carries and lays out at start-up: CQair (a bot on
// this machine) and CQPro (a bot on another machine), each the bridge program with its
// configuration. They are unpacked when config/cqbb.qz does not name the carried version, and
// the marker is written only once both unpacked whole, so a failed start-up tries again. The
// user's qqbridge.ini (the bot's address, token and secret) survives a new version: its values
// stay, and keys it lacks are added with the new defaults.
class CoolqPackages {
public:
    static constexpr std::string_view kBridgeProgram = "xuediao-qqbridge";
    static constexpr std::string_view kBridgeConfig = "qqbridge.ini";
    // The bridge's option to take the QQ bot's API address and token from its standard input.
    static constexpr std::string_view kBridgeApiFromStdin = "--api-from-stdin";
    static constexpr std::string_view kLocalPackage = "CQair";
    static constexpr std::string_view kRemotePackage = "CQPro";

    struct Archive {
        std::string folder;     // "CQair"
        std::string fileName;   // "CQair.zip", written into the program folder while it is unpacked
        std::string_view bytes; // the zip
    };

    // The archives built into the program.
    static std::vector<Archive> embedded();
    // The marker text for a set of archives: the package version and a digest of their bytes, so
    // new packages replace old ones.
    static std::string version(const std::vector<Archive>& archives);

    // Ends running bridges first (waiting for them in short steps), then unpacks. True when the
    // packages were laid out anew.
    static bool layOut(const AppPaths& paths, const std::vector<Archive>& archives, Processes& processes,
                       Waiter& waiter);
    // The user's configuration with every key of the defaults it lacks added, its own lines as
    // they stand.
    static std::string mergeConfig(std::string_view user, std::string_view defaults);
    // Unpacks a zip file into folder. Entries that would leave the folder are refused; the
    // programs keep their executable mode. False when the archive is damaged.
    static bool unzip(const std::filesystem::path& zip, const std::filesystem::path& folder);
};
