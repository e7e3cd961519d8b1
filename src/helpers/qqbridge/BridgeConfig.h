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
};
