#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

// How a process ended.
struct ProcessExit {
    int code = -1;         // its exit status; -1 when a signal ended it
    int signal = 0;        // the signal that ended it, else 0
    std::string errorTail; // the end of what it wrote on standard error, when that was kept

    // The last line of errorTail that is not blank, without surrounding white space: a program's
    // reason for giving up.
    std::string lastErrorLine() const
    {
        const char* blank = " \t\r\n";
        const std::size_t end = errorTail.find_last_not_of(blank);
        if (end == std::string::npos) {
            return {};
        }
        const std::size_t lineStart = errorTail.find_last_of('\n', end);
        const std::size_t first =
            errorTail.find_first_not_of(blank, lineStart == std::string::npos ? 0 : lineStart + 1);
        return errorTail.substr(first, end - first + 1);
    }
    // "退出码 2" or "信号 9", for a log line.
    std::string describe() const
    {
        return code >= 0 ? "退出码 " + std::to_string(code) : "信号 " + std::to_string(signal);
    }
};

// The programs this program starts, and those the current user left running.
//
// A program is known by the path it was started as (its first argument), so two program folders
// with their own copies of a helper never meet: ending "the helper" ends only this folder's.
class Processes {
public:
    struct Options {
        // Written to the program's standard input, which is then closed: the way to hand a
        // program secrets, which a command line would show to every user of the machine.
        std::optional<std::string> input;
        // Keep the end of its standard error for its exit (ProcessExit::errorTail).
        bool keepErrorTail = false;
        // Runs once when the process has ended, on a thread of this object (never under its
        // locks), possibly before launch() returned.
        std::function<void(const ProcessExit&)> onExit;
    };

    virtual ~Processes() = default;

    // Starts program with arguments and returns at once; the process id, or nullopt when it
    // could not be started.
    virtual std::optional<int> launch(const std::string& program, const std::vector<std::string>& arguments,
                                      Options options) = 0;
    std::optional<int> start(const std::string& program, const std::vector<std::string>& arguments)
    {
        return launch(program, arguments, {});
    }
    std::optional<int> startWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& input)
    {
        Options options;
        options.input = input;
        return launch(program, arguments, std::move(options));
    }

    // Whether a process this object started still runs.
    virtual bool running(int pid) = 0;
    // Ends a process this object started, when it still runs; never another process that got
    // the same id later.
    virtual bool end(int pid) = 0;
    // Ends the processes this object started as program that still run; the number ended.
    virtual int endStarted(const std::string& program) = 0;

    // The user's running processes started as program (that very path), by this object or by an
    // earlier run of the program.
    virtual std::vector<int> findStartedAs(const std::string& program) = 0;
    // Ends those; the number ended.
    virtual int endStartedAs(const std::string& program) = 0;
};
