#pragma once

#include "platform/Clock.h"
#include "platform/Processes.h"

#include <functional>
#include <mutex>

struct SimProcess {
    int pid = 0;
    std::string program; // as started (or the executable name of one added)
    std::vector<std::string> arguments;
    std::int64_t startedAt = 0;
    bool running = true;
    std::string input; // what it was given on its standard input
};

// Processes that exist only in a table: starting one records it as running, ending by name
// marks the matching ones ended.
class SimProcesses : public Processes {
public:
    explicit SimProcesses(const Clock& clock);

    std::optional<int> start(const std::string& program, const std::vector<std::string>& arguments) override;
    std::optional<int> startWithInput(const std::string& program, const std::vector<std::string>& arguments,
                                      const std::string& input) override;
    std::vector<int> find(const std::string& executableName) override;
    int endByName(const std::string& executableName) override;

    // A process that was already running, e.g. the chat client.
    int addRunning(const std::string& executableName);
    // Every process ever known, in order of start.
    std::vector<SimProcess> processes() const;
    // Programs whose start fails (by executable name).
    void failStartOf(const std::string& executableName);
    // Runs after every successful start, outside the lock: a test's stand-in for what the
    // started program does (a helper answering through its mailbox).
    void onStart(std::function<void(const SimProcess&)> hook);

private:
    mutable std::mutex m_mutex;
    const Clock& m_clock;
    int m_nextPid = 1000;
    std::vector<SimProcess> m_processes;
    std::vector<std::string> m_failing;
    std::function<void(const SimProcess&)> m_onStart;
};
