#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>

// The program's command line, read before anything starts. Qt's own options (-platform NAME,
// -display DISPLAY, -style STYLE, ...) are accepted here and left for the application object,
// which takes them out of argv itself; so --help, --version and a refusal need no display.
struct CommandLine {
    enum class Action {
        Run,     // start the program
        Help,    // print help() on stdout, exit 0
        Version, // print version() on stdout, exit 0
        Refuse,  // print "xuediao: " + error and usage() on stderr, exit 2
    };

    Action action = Action::Run;
    std::optional<std::filesystem::path> root; // --root DIR
    bool checkInstall = false;                 // --check-install
    bool service = false;                      // --service
    bool status = false;                       // --status
    std::string error;                         // Refuse: why, one line

    // args[0] is the program itself. Parsing stops at the first fault.
    static CommandLine parse(std::span<const std::string> args);

    // "Usage: ..." and where to find more; ends with a newline.
    static std::string usage();
    // The usage and one line for each option.
    static std::string help();
    // "xuediao 5.6\n"
    static std::string version();
};
