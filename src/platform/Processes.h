#pragma once

#include <optional>
#include <string>
#include <vector>

// The current user's programs. An executable name is a file name such as "hdtj.exe", matched
// without regard to ASCII letter case (against the program's file and its first argument).
class Processes {
public:
    virtual ~Processes() = default;
    // Starts program with arguments and returns at once; the process id, or nullopt when it
    // could not be started.
    virtual std::optional<int> start(const std::string& program,
                                     const std::vector<std::string>& arguments) = 0;
    // Like start(), with input written to the program's standard input, which is then closed: the
    // way to hand a program secrets, which a command line would show to every user of the machine.
    virtual std::optional<int> startWithInput(const std::string& program,
                                              const std::vector<std::string>& arguments,
                                              const std::string& input) = 0;
    // The ids of the running processes of that executable name.
    virtual std::vector<int> find(const std::string& executableName) = 0;
    // Ends every process of that executable name at once; the number ended.
    virtual int endByName(const std::string& executableName) = 0;
};
