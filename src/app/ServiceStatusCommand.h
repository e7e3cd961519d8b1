#pragma once

#include "app/CommandLine.h"

#include <filesystem>
#include <string>

// xuediao --status: what the service running on the program folder is doing, read from the
// status file it keeps beside the folder's lock. The file counts only while the copy that wrote it
// still holds the lock: a file left by a copy that ended, or cut short, reads as not running.
namespace ServiceStatusCommand {

inline constexpr int kRunning = 0;
inline constexpr int kNotRunning = 3; // as an init script's status action says it

struct Report {
    int code = kNotRunning;
    std::string text; // for standard output, ending with a newline
};

Report read(const std::filesystem::path& root);
int run(const CommandLine& line);

} // namespace ServiceStatusCommand
