#include "platform/sim/SimProcesses.h"

#include "text/TextUtil.h"

#include <algorithm>
#include <csignal>
#include <filesystem>

namespace {

// Cuts after the last slash of either kind and lower-cases the rest, so "/opt/qq/QQ" and "qq"
// match.
std::string executableOf(const std::string& program)
{
    const std::size_t slash = program.find_last_of("/\\");
    return TextUtil::toLowerAscii(slash == std::string::npos ? program : program.substr(slash + 1));
}

bool samePath(const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    return !a.empty() && !b.empty() && fs::path(a).lexically_normal() == fs::path(b).lexically_normal();
}

} // namespace

SimProcesses::SimProcesses(const Clock& clock) : m_clock(clock) {}

std::optional<int> SimProcesses::launch(const std::string& program, const std::vector<std::string>& arguments,
                                        Options options)
{
    SimProcess started;
    std::function<void(const SimProcess&)> hook;
    {
        std::lock_guard lock(m_mutex);
        if (program.empty() ||
            std::find(m_failing.begin(), m_failing.end(), executableOf(program)) != m_failing.end())
            return std::nullopt;
        started = {m_nextPid++,
                   program,
                   arguments,
                   m_clock.nowMillis(),
                   true,
                   options.input.value_or(""),
                   true,
                   options.keepErrorTail,
                   std::move(options.onExit)};
        m_processes.push_back(started);
        hook = m_onStart;
    }
    if (hook)
        hook(started);
    return started.pid;
}

int SimProcesses::endWhere(const std::function<bool(const SimProcess&)>& which, int code,
                           const std::string& error, int signal)
{
    std::vector<std::pair<std::function<void(const ProcessExit&)>, ProcessExit>> exits;
    int ended = 0;
    {
        std::lock_guard lock(m_mutex);
        for (SimProcess& p : m_processes) {
            if (!p.running || !which(p))
                continue;
            p.running = false;
            ++ended;
            if (p.ours && p.onExit)
                exits.emplace_back(p.onExit, ProcessExit{code, signal, p.keepsErrorTail ? error : ""});
        }
    }
    for (const auto& [onExit, exit] : exits)
        onExit(exit);
    return ended;
}

bool SimProcesses::running(int pid)
{
    std::lock_guard lock(m_mutex);
    return std::any_of(m_processes.begin(), m_processes.end(),
                       [pid](const SimProcess& p) { return p.pid == pid && p.ours && p.running; });
}

bool SimProcesses::end(int pid)
{
    return endWhere([pid](const SimProcess& p) { return p.pid == pid && p.ours; }, -1, {}, SIGKILL) > 0;
}

int SimProcesses::endStarted(const std::string& program)
{
    return endWhere([&program](const SimProcess& p) { return p.ours && samePath(p.program, program); }, -1,
                    {}, SIGKILL);
}

std::vector<int> SimProcesses::findStartedAs(const std::string& program)
{
    std::lock_guard lock(m_mutex);
    std::vector<int> pids;
    for (const SimProcess& p : m_processes) {
        if (p.running && samePath(p.program, program))
            pids.push_back(p.pid);
    }
    return pids;
}

int SimProcesses::endStartedAs(const std::string& program)
{
    return endWhere([&program](const SimProcess& p) { return samePath(p.program, program); }, -1, {},
                    SIGKILL);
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
    const std::string wanted = executableOf(executableName);
    return endWhere([&wanted](const SimProcess& p) { return executableOf(p.program) == wanted; }, -1, {},
                    SIGKILL);
}

int SimProcesses::addRunning(const std::string& program)
{
    std::lock_guard lock(m_mutex);
    SimProcess added;
    added.pid = m_nextPid++;
    added.program = program;
    added.startedAt = m_clock.nowMillis();
    m_processes.push_back(added);
    return added.pid;
}

void SimProcesses::exit(int pid, int code, const std::string& error)
{
    endWhere([pid](const SimProcess& p) { return p.pid == pid; }, code, error, 0);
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
