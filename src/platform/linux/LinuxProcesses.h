#pragma once

#include "platform/Processes.h"

// Processes read from /proc: only those of the current user are found or ended.
class LinuxProcesses : public Processes {
public:
    std::optional<int> start(const std::string& program, const std::vector<std::string>& arguments) override;
    std::optional<int> startWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& input) override;
    std::vector<int> find(const std::string& executableName) override;
    // Kills them outright (SIGKILL): a helper that hangs must not survive the program's close.
    int endByName(const std::string& executableName) override;
};
