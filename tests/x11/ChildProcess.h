#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A program a test starts. Whatever happens in the test, it is ended (SIGTERM, then SIGKILL)
// and reaped when the object goes.
class ChildProcess {
public:
    // argv[0] is looked up on PATH; env entries ("NAME=value") are added to the test's own,
    // replacing those of the same name;
    // output goes to logFile ("" keeps the test's).
    ChildProcess(const std::vector<std::string>& argv, const std::vector<std::string>& env = {},
                 const std::string& logFile = {});
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return m_pid > 0; }
    // The exit status once it ended within the time, else nullopt (it keeps running).
    std::optional<int> waitExit(std::chrono::milliseconds limit);
    void end();

private:
    pid_t m_pid = -1;
    std::optional<int> m_status;
};

// Polls condition until it holds or limit has passed; whether it held.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
