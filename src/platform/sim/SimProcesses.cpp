/*
 * Keeps a process table in memory, guarded by one mutex. Starting a program appends a running
 * entry with the next pid and the clock's time; ending one only clears its running flag, so old
 * entries stay and pids are not reused. Names are compared through executableOf, for failing
 * starts as well as for finding and ending.
 */
#include "platform/sim/SimProcesses.h"

#include "text/TextUtil.h"

#include <algorithm>

namespace {

// Cuts after the last slash of either kind and lower-cases the rest, so "/opt/qq/QQ" and "qq"
// match.
std::string executableOf(const std::string& program)
{
    const std::size_t slash = program.find_last_of("/\\");
    return TextUtil::toLowerAscii(slash == std::string::npos ? program : program.substr(slash + 1));
}

} // namespace

SimProcesses::SimProcesses(const Clock& clock) : m_clock(clock) {}

std::optional<int> SimProcesses::start(const std::string& program, const std::vector<std::string>& arguments)
{
    return startWithInput(program, arguments, {});
}

std::optional<int> SimProcesses::startWithInput(const std::string& program,
                                                const std::vector<std::string>& arguments,
                                                const std::string& input)
{
    SimProcess started;
    // The hook and the new entry are copied out so that the hook runs without the lock; it may
    // then call back into this object, whose mutex is not recursive.
    std::function<void(const SimProcess&)> hook;
    {
        std::lock_guard lock(m_mutex);
        // A start refused here takes no pid, adds no entry and runs no hook.
        if (program.empty() ||
            std::find(m_failing.begin(), m_failing.end(), executableOf(program)) != m_failing.end())
            return std::nullopt;
        started = {m_nextPid++, program, arguments, m_clock.nowMillis(), true, input};
        m_processes.push_back(started);
        hook = m_onStart;
    }
    if (hook)
        hook(started);
    return started.pid;
}

std::vector<int> SimProcesses::find(const std::string& executableName)
{
    std::lock_guard lock(m_mutex);
    std::vector<int> pids;
    for (const SimProcess& p : m_processes) {
        if (p.running && executableOf(p.program) == executableOf(executableName))
            pids.push_back(p.pid);
    }
    return pids;
}

int SimProcesses::endByName(const std::string& executableName)
{
    std::lock_guard lock(m_mutex);
    int ended = 0;
    for (SimProcess& p : m_processes) {
        if (p.running && executableOf(p.program) == executableOf(executableName)) {
            p.running = false;
            ++ended;
        }
    }
    return ended;
}

int SimProcesses::addRunning(const std::string& executableName)
{
    std::lock_guard lock(m_mutex);
    // The pid comes from the same counter as for started programs, but the start hook does not
    // run.
    m_processes.push_back({m_nextPid, executableName, {}, m_clock.nowMillis(), true, {}});
    return m_nextPid++;
}

std::vector<SimProcess> SimProcesses::processes() const
{
    std::lock_guard lock(m_mutex);
    return m_processes;
}

void SimProcesses::onStart(std::function<void(const SimProcess&)> hook)
{
    std::lock_guard lock(m_mutex);
    m_onStart = std::move(hook);
}

void SimProcesses::failStartOf(const std::string& executableName)
{
    std::lock_guard lock(m_mutex);
    m_failing.push_back(executableOf(executableName));
}
