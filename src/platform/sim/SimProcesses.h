#pragma once

#include "platform/Clock.h"
#include "platform/Processes.h"

#include <functional>
#include <mutex>

struct SimProcess {
    int pid = 0;
    std::string program; // the path it was started as (or the name of one added)
    std::vector<std::string> arguments;
    std::int64_t startedAt = 0;
    bool running = true;
    std::string input; // what it was given on its standard input
    bool ours = false; // started through this object
    bool keepsErrorTail = false;
    std::function<void(const ProcessExit&)> onExit;
};

// Processes that exist only in a table: starting one records it as running; a test ends it as the
// program itself would end (exit()), and ending one reports it killed, as the real one does.
class SimProcesses : public Processes {
public:
    explicit SimProcesses(const Clock& clock);

    std::optional<int> launch(const std::string& program, const std::vector<std::string>& arguments,
                              Options options) override;
    bool running(int pid) override;
    bool end(int pid) override;
    int endStarted(const std::string& program) override;
    std::vector<int> findStartedAs(const std::string& program) override;
    int endStartedAs(const std::string& program) override;

    // The running processes of that executable name (the file name of what they were started
    // as, without regard to ASCII letter case), and ending them all.
    std::vector<int> find(const std::string& executableName);
    int endByName(const std::string& executableName);

    // A process that was already running, not started through this object: the chat client, or
    // a helper another program folder (or an earlier run) started as program.
    int addRunning(const std::string& program);
    // The process ends by itself with code, having written error on its standard error.
    void exit(int pid, int code, const std::string& error = {});
    // Every process ever known, in order of start.
    std::vector<SimProcess> processes() const;
    // Programs whose start fails (by executable name).
    void failStartOf(const std::string& executableName);
    // Runs after every successful start, outside the lock: a test's stand-in for what the
    // started program does (a helper answering through its mailbox, or ending at once).
    void onStart(std::function<void(const SimProcess&)> hook);

private:
    // Marks the matching running processes ended and reports the exits of ours, outside the lock.
    int endWhere(const std::function<bool(const SimProcess&)>& which, int code, const std::string& error,
                 int signal);

    mutable std::mutex m_mutex;
    const Clock& m_clock;
    int m_nextPid = 1000;
    std::vector<SimProcess> m_processes;
    std::vector<std::string> m_failing;
    std::function<void(const SimProcess&)> m_onStart;
};
