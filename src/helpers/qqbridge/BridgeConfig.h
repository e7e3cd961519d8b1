#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The bridge's configuration file (UTF-8, "[section]" and "key = value" lines) in its package
// folder: where the QQ bot's OneBot v11 HTTP API is, where the bot posts its events, and where
// xuediao's monitoring server and config folder are.
struct BridgeConfig {
    std::string apiUrl = "http://127.0.0.1:5700"; // without a trailing "/"
    std::string accessToken;
    std::string eventHost = "127.0.0.1";
    std::uint16_t eventPort = 5701; // 0: any free port
    std::string eventPath = "/";
    std::string secret;
    std::uint16_t serverPort = 52588;
    std::filesystem::path configDir; // xuediao's config/, where qun.qz and qq.qz are
    std::filesystem::path logFile;   // empty: no log file

    // Paths in the file are relative to the file's folder. nullopt with error set when a value is
    // unusable, or when events would be taken from other machines without a secret.
    static std::optional<BridgeConfig> parse(std::string_view text, const std::filesystem::path& folder,
                                             std::string& error);
    static std::optional<BridgeConfig> load(const std::filesystem::path& file, std::string& error);

    // Whether events may come from another machine.
    bool eventsFromOutside() const;

    // The program that starts the bridge hands it the QQ bot's API on standard input (with this
    // option on the command line), so that posting and monitoring use the one address and token
    // of its services.ini: an "api_url=" line and an "access_token=" line, which replace the
    // file's. The file's remain for a bridge started by hand. False, with error set, when the
    // address is unusable.
    static constexpr std::string_view kApiFromStdin = "--api-from-stdin";
    static constexpr std::size_t kHandOverLimit = 64 * 1024;
    bool takeHandOver(std::string_view text, std::string& error);
};
