#pragma once

#include "platform/Processes.h"

#include <memory>

// Processes started with posix_spawn and watched by a thread each, which keeps the end of their
// standard error when asked, reaps them and reports their exit. A child is reaped only under the
// table's lock, so ending one of ours never reaches a process that took its id afterwards. Others
// are found in /proc: only those of the current user.
class LinuxProcesses : public Processes {
public:
    // How much of a child's standard error is kept.
    static constexpr std::size_t kErrorTailBytes = 4096;

    LinuxProcesses();
    // Exit handlers no longer run once this returns; the children themselves run on.
    ~LinuxProcesses() override;
    LinuxProcesses(const LinuxProcesses&) = delete;
    LinuxProcesses& operator=(const LinuxProcesses&) = delete;

    std::optional<int> launch(const std::string& program, const std::vector<std::string>& arguments,
                              Options options) override;
    // Ending kills outright (SIGKILL): a helper that hangs must not survive the program's close.
    bool running(int pid) override;
    bool end(int pid) override;
    int endStarted(const std::string& program) override;
    std::vector<int> findStartedAs(const std::string& program) override;
    int endStartedAs(const std::string& program) override;

    // Every running process of the user with that executable name (its file, first argument or
    // command name, without regard to ASCII letter case), whichever program folder it belongs to:
    // for tests that clean up after programs they did not start themselves.
    std::vector<int> find(const std::string& executableName);
    int endByName(const std::string& executableName);

    struct State;

private:
    std::shared_ptr<State> m_state;
};
